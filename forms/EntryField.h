#pragma once
// An entry field of the program's windows: typing is held to the field's length and to
// what the book can store (Cp1251Validator), and text brought from elsewhere is held to
// the same, never cut.

#include <QLineEdit>

// What a field may make of a pasted text that does not fit it as written.
enum class EntryKind {
    Text,   // nothing: such a paste is refused
    Phone,  // the phone without its blanks, hyphens, dots, slashes and brackets, as the
            // import stores it (compactedPhone in exchange/EntryCheck.h)
};

class EntryField : public QLineEdit {
public:
    EntryField(QWidget* parent, int maxLength, EntryKind kind);

    // Puts text brought from elsewhere in place of the selection (at the cursor when there
    // is none), as one step of the undo history and as an edit of the user's (textEdited).
    // Every way in goes through it: the paste keys, the context menu, the middle button's
    // selection paste, a drop and an assistive tool (forms/Accessibility). The rule:
    // - trailing line breaks and blanks are dropped (a line copied with its end);
    // - a line break or other control character left inside refuses the text;
    // - so does a character Windows-1251 lacks, and a text the field cannot hold whole:
    //   it is never cut;
    // - a phone field first tries the phone compacted, and takes that when it fits.
    // A refusal leaves the field as it was and says why in a tooltip at the field; a
    // compacted phone is told there too. Returns whether the text was taken.
    bool insertPasted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startUndoStep();
    void tell(const QString& text);

    EntryKind kind_;
};
