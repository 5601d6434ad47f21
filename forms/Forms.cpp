#include "Forms.h"

#include "Application.h"

#include <QHideEvent>

void TForm::hideEvent(QHideEvent* event)
{
    // A closed window is no longer the active one, so showing it again activates it.
    // Minimizing (a spontaneous hide) keeps it as it is.
    if (!event->spontaneous() && Application) Application->FormHidden(this);
    QWidget::hideEvent(event);
}
