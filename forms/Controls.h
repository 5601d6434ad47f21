#pragma once
// Building blocks of the program's windows: controls placed at fixed pixel positions,
// entry fields that take only what the book can store, text across the window
// boundary, and the F1 key.

#include "EntryField.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QValidator>

#include <string>
#include <string_view>

class QAbstractScrollArea;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// Accepts text only when every character has a byte in Windows-1251 and is not a
// control character, so what an entry field shows is exactly what gets stored.
class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The font of the program's windows: Arial, 15 pixels high.
QFont formFont();

QGroupBox* makeGroupBox(QWidget* parent, const QString& title, QRect geometry);
QLabel* makeLabel(QWidget* parent, const QString& text, QRect geometry);
// New text for a label, which then fits its width to the text, growing to the right.
void setLabelText(QLabel* label, const QString& text);
// An entry field that holds no more than maxLength characters, typed or pasted, and
// makes of a pasted text what its kind allows (forms/EntryField.h).
EntryField* makeEdit(QWidget* parent, QRect geometry, int maxLength, EntryKind kind = EntryKind::Text);
// Ties an entry field to the label that names it, for screen readers: the field is
// announced by the label's text.
void labelField(QLabel* label, QWidget* field);
QPushButton* makeButton(QWidget* parent, const QString& caption, QRect geometry);

// Window geometry given as the outer frame of a sizeable border of 4 pixels and a
// caption of 26 pixels around the client area. Where windows cannot place themselves
// (Wayland), the window only takes its size and the desktop places it.
void placeWindow(QWidget* window, int left, int top, int outerWidth, int outerHeight);
// Shows the window (restored when minimised) in front of the others and gives it the
// focus, as far as the desktop lets a program do that.
void bringToFront(QWidget* window);
// Names a text area's scroll bars for screen readers after what the area shows.
void nameScrollBars(QAbstractScrollArea* area, const QString& what);

// F1 anywhere in the window asks for this help topic.
void setHelpContext(QWidget* window, int context);

QString fromCp1251(std::string_view bytes);
// Throws Exception when the text has a character the code page lacks.
std::string toCp1251(const QString& text);
