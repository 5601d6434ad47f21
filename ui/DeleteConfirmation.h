#pragma once
// The question before entries are deleted: "Удалить запись «…»?" with the line of the
// one entry, or "Удалить записей: N?" for several. "Удалить" or "Отмена"; "Отмена" is
// the default and Escape, so that Enter never deletes.

#include <QMessageBox>

class QPushButton;

class DeleteConfirmation : public QMessageBox {
public:
    // line: the text of the entry's line when one entry is to go; count: how many go.
    DeleteConfirmation(const QString& line, size_t count, QWidget* parent = nullptr);

    QPushButton* btnDelete;
    QPushButton* btnCancel;

    // After exec: whether the user chose to delete.
    bool deleting() const;
};
