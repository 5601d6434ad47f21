#include "forms/WindowText.h"
#include "ExchangeDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

namespace {

const QString kVCardFilter = QStringLiteral("vCard (*.vcf)");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

// Room for the file list's size, type and date columns, which Qt's own size cuts short.
constexpr QSize kDialogSize(860, 480);

// The detailed list's size, type and date columns as wide as what they show.
void widenColumns(QFileDialog* dialog)
{
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 1; column < list->header()->count(); ++column)
            list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// What both dialogs share: their size, their columns, their title and the working folder,
// where the book is, as the folder they open in.
void prepare(QFileDialog* dialog, const QString& title)
{
    dialog->resize(kDialogSize);
    widenColumns(dialog);
    dialog->setWindowTitle(title);
    dialog->setDirectory(QDir::current());
}

} // namespace

ImportDialog::ImportDialog(QWidget* parent) : QFileDialog(parent)
{
    prepare(this, qtext(_("Импорт в книжку")));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({qtext(_("Контакты (*.vcf *.csv)")), kVCardFilter, kCsvFilter,
                    qtext(_("Все файлы (*)"))});
}

ExportDialog::ExportDialog(QWidget* parent) : QFileDialog(parent)
{
    prepare(this, qtext(_("Экспорт книжки")));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters({kVCardFilter, kCsvFilter});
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
