#pragma once
// Files dropped anywhere on a window: on its background, its buttons and labels, and on
// its entry fields and text areas, which would otherwise take a dropped file for text.
// Only files whose names end in one of the given suffixes are taken: for them the drag
// shows the drop cursor. Anything else (a folder, a file of another kind, a web address,
// an image, text dropped where no text goes) shows the refused cursor and a tooltip that
// says why; text dragged onto an entry field or a text area is theirs as before.

#include <QStringList>

#include <functional>

class QWidget;

// The window's widgets at the time of the call are watched. dropped gets the files' paths
// once the drop is over (from the event loop, so that the drag's source is not kept
// waiting while the window asks the user something).
void acceptFileDrops(QWidget* window, const QStringList& suffixes,
                     std::function<void(const QStringList& files)> dropped);

// Why a drag with these contents is refused, or an empty text when it is taken; what
// the tooltip says. Text alone is refused only where it cannot go.
QString fileDropRefusal(const class QMimeData* data, const QStringList& suffixes);
