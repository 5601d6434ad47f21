#pragma once

#include <QWidget>

// A window of the program. The application tells it when it becomes the active one of
// the program's windows: the focus moves into it from another of them, or the program
// shows it.
class TForm : public QWidget {
public:
    using QWidget::QWidget;

    virtual void FormActivate() {}

protected:
    void hideEvent(QHideEvent* event) override;
};
