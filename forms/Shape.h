#pragma once

#include <QColor>
#include <QWidget>

// A rectangle filled with one colour, with a black one-pixel outline.
class TShape : public QWidget {
public:
    TShape(QWidget* parent, const QColor& fill, QRect geometry);

    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};
