#pragma once
// Shortcuts of a window that hold in every one of its controls. An entry field or text
// area claims some keys for its own editing before the window's shortcuts see them (on
// X11 Ctrl+E moves to the end of the line); for the keys given here, the window's
// shortcut wins.

#include <QKeySequence>
#include <QList>

class QWidget;

// The window's widgets at the time of the call give way.
void giveWayToWindowShortcuts(QWidget* window, const QList<QKeySequence>& keys);
