#include "forms/WindowText.h"
#include "DeleteConfirmation.h"

#include <QPushButton>

DeleteConfirmation::DeleteConfirmation(const QString& line, size_t count, QWidget* parent) : QMessageBox(parent)
{
    setWindowTitle(qtext(_("Удаление записей")));
    setIcon(QMessageBox::Question);
    setTextFormat(Qt::PlainText);
    setText(count == 1 ? qtext(_("Удалить запись «%1»?")).arg(line)
                       : qtext(_("Удалить записей: %1?")).arg(count));
    btnDelete = addButton(qtext(_("Удалить")), QMessageBox::DestructiveRole);
    btnCancel = addButton(qtext(_("Отмена")), QMessageBox::RejectRole);
    setDefaultButton(btnCancel);
    setEscapeButton(btnCancel);
}

bool DeleteConfirmation::deleting() const
{
    return clickedButton() == btnDelete;
}
