/*
 * Paints the rectangle and registers how accessibility tools see it.
 */
#include "Shape.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

// Screen readers present a shape as a picture, announced by its accessible name.
QAccessibleInterface* shapeAccessibility(const QString&, QObject* object)
{
    // TShape has no Q_OBJECT, so qobject_cast cannot pick it out.
    if (auto* shape = dynamic_cast<TShape*>(object)) return new QAccessibleWidget(shape, QAccessible::Graphic);
    return nullptr;
}

} // namespace

TShape::TShape(QWidget* parent, const QColor& fill, QRect geometry)
    : QWidget(parent), fill_(fill)
{
    // The static runs once, so the first shape installs the factory for all.
    static const bool factoryInstalled = (QAccessible::installFactory(shapeAccessibility), true);
    (void)factoryInstalled;
    setGeometry(geometry);
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    painter.setPen(Qt::black);
    // A one-pixel outline extends past the given size: width 10 needs 9.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
