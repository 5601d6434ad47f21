#pragma once
// "Изменение записи": the three fields of one entry, filled in from the book, to be
// corrected. The fields take what the main window's do (forms/EntryField.h); the age is
// converted as "Добавить" converts it, and a bad one is told in the same error box while
// the dialog stays open. A field the user leaves as it was shown keeps the entry's bytes
// as they were read, also those the code page gives no character for (0x98, shown as
// U+FFFD), which no text typed could give back. "Сохранить" (the default) or "Отмена"
// (also Escape).

#include "store/NoteRecord.h"

#include <QDialog>
#include <QString>

class EntryField;
class QLabel;
class QPushButton;

class EntryDialog : public QDialog {
public:
    EntryDialog(const NoteRecord& entry, QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label5;
    EntryField* edFio;
    EntryField* edTel;
    EntryField* edVozr;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    // After acceptance: the entry as the fields have it.
    const NoteRecord& entry() const { return entry_; }

private:
    void createControls(const NoteRecord& entry);
    void arrangeLayout();
    void nameControlsForScreenReaders();
    void connectHandlers();
    void btnSaveClick();

    // The entry as read, and its fields' texts as the dialog showed them.
    const NoteRecord read_;
    QString fioShown_, telShown_, vozrShown_;
    NoteRecord entry_;
};
