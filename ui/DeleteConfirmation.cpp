/*
 * Words the question by the number of entries and reads the answer from the button clicked.
 */
#include "DeleteConfirmation.h"

#include <QPushButton>

DeleteConfirmation::DeleteConfirmation(const QString& line, size_t count, QWidget* parent) : QMessageBox(parent)
{
    setWindowTitle(QStringLiteral("Удаление записей"));
    setIcon(QMessageBox::Question);
    // Without this Qt guesses the format, and an entry's line holding tags could be rendered as
    // markup instead of shown literally.
    setTextFormat(Qt::PlainText);
    setText(count == 1 ? QStringLiteral("Удалить запись «%1»?").arg(line)
                       : QStringLiteral("Удалить записей: %1?").arg(count));
    btnDelete = addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    btnCancel = addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    setDefaultButton(btnCancel);
    setEscapeButton(btnCancel);
}

bool DeleteConfirmation::deleting() const
{
    return clickedButton() == btnDelete;
}
