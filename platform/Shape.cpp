/*
 * Paints a widget as a black-outlined filled rectangle.
 */
#include "Shape.h"

#include <QPainter>

TShape::TShape(QWidget* parent, const QColor& fill, QRect geometry)
    : QWidget(parent), fill_(fill)
{
    setGeometry(geometry);
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    painter.setPen(Qt::black);
    // drawRect's outline reaches one pixel past the rectangle's size; unshrunk, two edges would be
    // clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
