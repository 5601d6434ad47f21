#include "ExchangeDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kVCardFilter = QStringLiteral("vCard (*.vcf)");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

} // namespace

ImportDialog::ImportDialog(QWidget* parent) : QFileDialog(parent)
{
    setWindowTitle(QStringLiteral("Импорт в книжку"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({QStringLiteral("Контакты (*.vcf *.csv)"), kVCardFilter, kCsvFilter,
                    QStringLiteral("Все файлы (*)")});
    setDirectory(QDir::current());
}

ExportDialog::ExportDialog(QWidget* parent) : QFileDialog(parent)
{
    setWindowTitle(QStringLiteral("Экспорт книжки"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({kVCardFilter, kCsvFilter});
    setDirectory(QDir::current());
    setDefaultSuffix(QStringLiteral("vcf"));
    selectFile(QStringLiteral("NoteBook.vcf"));
    // A typed name without an extension gets the chosen format's; the dialog itself
    // changes the extension of the name shown when the user changes the format.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        setDefaultSuffix(filter == kCsvFilter ? QStringLiteral("csv") : QStringLiteral("vcf"));
    });
}

QString ExportDialog::file() const
{
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

ExportFormat ExportDialog::format() const
{
    const QString suffix = QFileInfo(file()).suffix().toLower();
    if (suffix == QLatin1String("vcf")) return ExportFormat::VCard;
    if (suffix == QLatin1String("csv")) return ExportFormat::Csv;
    return selectedNameFilter() == kCsvFilter ? ExportFormat::Csv : ExportFormat::VCard;
}
