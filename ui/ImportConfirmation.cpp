#include "forms/WindowText.h"
#include "ImportConfirmation.h"

#include <QFileInfo>
#include <QPushButton>

namespace {

// Of each kind of message, the box shows this many; the rest are counted.
constexpr int kShownMessages = 5;

// The messages name a file by the path it was read from; the box names it as the user
// sees it in the list of files, by its name.
QString shownMessage(const std::string& message, const QStringList& files)
{
    QString text = QString::fromUtf8(message);
    // The colon must follow the path, so a.csv does not match a message about a.csv.old. With
    // /tmp/a.csv in the list, "/tmp/a.csv:3: x" becomes "a.csv:3: x"; a message that starts with
    // none of the paths is returned unchanged.
    for (const QString& file : files)
        if (text.startsWith(file + QLatin1Char(':'))) return QFileInfo(file).fileName() + text.mid(file.size());
    return text;
}

void addCount(QString& text, const QString& what, uint64_t count)
{
    if (count > 0) text += QStringLiteral("\n• %1: %2").arg(what).arg(count);
}

// The first few messages that match, one per line, and how many more there are.
template <class Match>
void addMessages(QString& text, const ImportBatch& batch, const QStringList& files, Match match)
{
    int shown = 0, more = 0;
    for (const ImportBatch::Message& message : batch.messages) {
        if (!match(message)) continue;
        if (shown == kShownMessages) {
            ++more;
            continue;
        }
        text += QStringLiteral("\n    ") + shownMessage(message.text, files);
        ++shown;
    }
    if (more > 0) text += QStringLiteral("\n    ") + qtext(_("… и ещё %1")).arg(more);
}

} // namespace

QString ImportConfirmation::summary(const ImportBatch& batch, const QStringList& files)
{
    QStringList names;
    for (const QString& file : files) names << QFileInfo(file).fileName();
    const QString from = names.join(QStringLiteral(", "));
    const bool one = files.size() == 1;
    QString text = batch.records.empty()
                       ? (one ? qtext(_("Добавлять в книжку нечего (из файла %1)."))
                              : qtext(_("Добавлять в книжку нечего (из файлов %1).")))
                             .arg(from)
                       : (one ? qtext(_("Будет добавлено записей: %1 (из файла %2)."))
                              : qtext(_("Будет добавлено записей: %1 (из файлов %2).")))
                             .arg(batch.records.size())
                             .arg(from);

    if (batch.badEntries + batch.duplicates + batch.emptyEntries > 0) {
        text += QStringLiteral("\n\n") + qtext(_("Не будут добавлены:"));
        addCount(text, qtext(_("ошибочные записи")), batch.badEntries);
        addMessages(text, batch, files, [](const auto& m) { return m.refusal; });
        addCount(text, qtext(_("повторы (уже есть в книжке или в файлах)")), batch.duplicates);
        addCount(text, qtext(_("пустые записи")), batch.emptyEntries);
    }
    if (batch.changed() + batch.withoutAge() > 0) {
        text += QStringLiteral("\n\n") + qtext(_("Будут записаны не так, как в файлах:"));
        addCount(text, qtext(_("с изменениями")), batch.changed());
        addMessages(text, batch, files, [](const auto& m) { return m.record != ImportBatch::kNoRecord; });
        addCount(text, qtext(_("без возраста (записан возраст 0)")), batch.withoutAge());
    }
    // What the contacts to be added hold beyond a name, a phone and an age.
    if (const std::string leftBehind = leftBehindCountsText(batch.leftBehind); !leftBehind.empty())
        text += QStringLiteral("\n\n") +
                qtext(_("В книжку не войдут (в ней только ФИО, телефон и возраст): %1; в файлах они остаются."))
                    .arg(QString::fromUtf8(leftBehind));
    // What is said of the files themselves and of entries left out as empty.
    bool warned = false;
    for (const ImportBatch::Message& m : batch.messages) warned |= !m.refusal && m.record == ImportBatch::kNoRecord;
    if (warned) {
        text += QStringLiteral("\n\n") + qtext(_("Предупреждения:"));
        addMessages(text, batch, files,
                    [](const auto& m) { return !m.refusal && m.record == ImportBatch::kNoRecord; });
    }
    return text;
}

ImportConfirmation::ImportConfirmation(const ImportBatch& batch, const QStringList& files, QWidget* parent)
    : QMessageBox(parent)
{
    setWindowTitle(qtext(_("Импорт в книжку")));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(summary(batch, files));
    if (batch.records.empty()) {
        setIcon(QMessageBox::Information);
        btnCancel = addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        setDefaultButton(btnCancel);
    } else {
        setIcon(QMessageBox::Question);
        btnAdd = addButton(qtext(_("Добавить")), QMessageBox::AcceptRole);
        btnCancel = addButton(qtext(_("Отмена")), QMessageBox::RejectRole);
        setDefaultButton(btnAdd);
    }
    setEscapeButton(btnCancel);
}

bool ImportConfirmation::adding() const
{
    // Without the null check, a box with no btnAdd and no button clicked yet would compare null
    // with null and report agreement.
    return btnAdd && clickedButton() == btnAdd;
}
