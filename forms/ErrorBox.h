#pragma once

#include <QMessageBox>

// The standard error box. Ctrl+C copies its title and text to the clipboard, laid out
// as message boxes on Windows do, so an error can be pasted into a report.
class ErrorBox : public QMessageBox {
public:
    ErrorBox(const QString& title, const QString& text, QWidget* parent = nullptr);

    QString copyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
