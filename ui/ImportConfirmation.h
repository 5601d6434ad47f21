#pragma once
// The question before an import from the window writes anything: how many entries will
// be added from which files, which are left out and why, which are stored otherwise
// than their files have them, and what of the contacts the book cannot hold. "Добавить"
// (the default) or "Отмена" (also Escape); when there is nothing to add, only "OK".

#include "exchange/BookImport.h"

#include <QMessageBox>
#include <QStringList>

class QPushButton;

class ImportConfirmation : public QMessageBox {
public:
    // files: the paths the batch was read from, in order.
    ImportConfirmation(const ImportBatch& batch, const QStringList& files, QWidget* parent = nullptr);

    QPushButton* btnAdd = nullptr;  // none when there is nothing to add
    QPushButton* btnCancel = nullptr;

    // After exec: whether the user chose to add the entries.
    bool adding() const;

    // What the box says.
    static QString summary(const ImportBatch& batch, const QStringList& files);
};
