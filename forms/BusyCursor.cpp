#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

void BusyCursor::show()
{
    if (shown_) return;
    shown_ = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The cursor change sits in the connection's buffer until the event loop next runs,
    // which is after the wait; the user should see it during the wait.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
}

BusyCursor::~BusyCursor()
{
    if (shown_) QGuiApplication::restoreOverrideCursor();
}
