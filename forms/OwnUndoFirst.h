#pragma once
// The window's taking back of its changes on the desktop's undo keys (Ctrl+Z,
// Ctrl+Shift+Z), where the focus holds no typing of its own to take back: an entry field
// or a text area with an undo (or redo) of its own keeps the key for it, as everywhere
// on the desktop; from any other control, or from one with nothing of its own to undo,
// the key goes to the window's action.

class QAction;
class QWidget;

// The window's widgets at the time of the call defer to undo and redo so.
void deferOwnUndo(QWidget* window, QAction* undo, QAction* redo);
