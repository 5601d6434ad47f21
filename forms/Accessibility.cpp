#include "Accessibility.h"

#include "EntryField.h"

#include <QAccessibleWidget>

namespace {

// A top-level window of the program is announced as a window (a frame), named by its
// caption; the blanks before the caption only space it out on screen.
class AccessibleWindow : public QAccessibleWidget {
public:
    explicit AccessibleWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle().trimmed();
        return QAccessibleWidget::text(t);
    }
};

// An entry field whose text, changed by an assistive tool (a screen reader, voice
// control), changes as though the user had pasted it: an EntryField's paste rule applies
// (a plain QLineEdit's validator and length limit), and the field reports an edit
// (textEdited), to which the windows answer as they answer typing. Qt's own interface
// sets the text as the program would, which the windows rightly take for no edit of the
// user's.
class AccessibleEdit : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit AccessibleEdit(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? edit()->text() : QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(t, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText()) return;
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0) edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0) edit()->setSelection(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        return edit()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const QString text = edit()->displayText();
        if (offset < 0 || offset >= text.size()) return {};
        // Measured from the text cursor, which the field places wherever it has scrolled.
        const QFontMetrics metrics(edit()->font());
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int cursorAt = edit()->cursorPosition();
        const int x = offset >= cursorAt
                          ? cursor.x() + metrics.horizontalAdvance(text.mid(cursorAt, offset - cursorAt))
                          : cursor.x() - metrics.horizontalAdvance(text.mid(offset, cursorAt - offset));
        const QRect character(x, cursor.y(), metrics.horizontalAdvance(text.at(offset)), cursor.height());
        return character.translated(edit()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        if (edit()->isReadOnly() || !edit()->isEnabled()) return;
        edit()->setCursorPosition(startOffset);
        if (endOffset > startOffset) edit()->setSelection(startOffset, endOffset - startOffset);
        // Replaces the selection as a paste does.
        if (auto* field = dynamic_cast<EntryField*>(edit()))
            field->insertPasted(text);
        else
            edit()->insert(text);
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* accessibility(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // The program's entry fields, whatever class name their meta-object gives.
    if (auto* field = dynamic_cast<EntryField*>(widget)) return new AccessibleEdit(field);
    // Otherwise only the classes themselves: a class derived from them has its own interface.
    if (widget->metaObject()->className() != className) return nullptr;
    if (className == QLatin1String("QLineEdit")) return new AccessibleEdit(static_cast<QLineEdit*>(widget));
    if (className == QLatin1String("QWidget") && widget->isWindow()) return new AccessibleWindow(widget);
    return nullptr;
}

} // namespace

void installAccessibility()
{
    QAccessible::installFactory(accessibility);
}
