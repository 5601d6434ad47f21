#include "OwnUndoFirst.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

namespace {

// Whether the widget has typing of its own to take back (or make again).
bool hasOwn(QObject* widget, bool redo)
{
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        return !field->isReadOnly() && (redo ? field->isRedoAvailable() : field->isUndoAvailable());
    if (auto* area = qobject_cast<QPlainTextEdit*>(widget))
        return !area->isReadOnly() &&
               (redo ? area->document()->isRedoAvailable() : area->document()->isUndoAvailable());
    return false;
}

class OwnUndoFirst : public QObject {
public:
    OwnUndoFirst(QObject* parent, QAction* undo, QAction* redo) : QObject(parent), undo_(undo), redo_(redo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        const bool undo = undo_->shortcuts().contains(pressed), redo = redo_->shortcuts().contains(pressed);
        if (!undo && !redo) return false;
        if (hasOwn(watched, redo)) return false;
        // Not taken by the control: the shortcut map then runs the window's action.
        key->ignore();
        return true;
    }

private:
    QAction* undo_;
    QAction* redo_;
};

} // namespace

void deferOwnUndo(QWidget* window, QAction* undo, QAction* redo)
{
    auto* filter = new OwnUndoFirst(window, undo, redo);
    for (QWidget* widget : window->findChildren<QWidget*>()) widget->installEventFilter(filter);
}
