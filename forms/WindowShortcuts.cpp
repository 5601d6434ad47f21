/*
 * Filters ShortcutOverride, the event by which Qt lets the focused control claim a key before
 * shortcuts are tried, and declines it for the listed keys.
 */
#include "WindowShortcuts.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

class ShortcutsFirst : public QObject {
public:
    ShortcutsFirst(QObject* parent, QList<QKeySequence> keys) : QObject(parent), keys_(std::move(keys)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Compares a single key press, so a listed sequence of several presses never matches.
        if (!keys_.contains(QKeySequence(key->keyCombination()))) return false;
        // Not taken by the control: the shortcut map then runs the window's shortcut.
        key->ignore();
        // Stops the control's handler from accepting the key after all.
        return true;
    }

private:
    QList<QKeySequence> keys_;
};

} // namespace

void giveWayToWindowShortcuts(QWidget* window, const QList<QKeySequence>& keys)
{
    auto* filter = new ShortcutsFirst(window, keys);
    for (QWidget* widget : window->findChildren<QWidget*>()) widget->installEventFilter(filter);
}
