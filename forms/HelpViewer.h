#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A plain window that shows one topic of the help file, or why it cannot.
class HelpViewer : public QWidget {
public:
    HelpViewer();

    void showTopic(const QString& title, const QString& body);
    void showProblem(const QString& message);

    QString title() const;
    QString body() const;

private:
    void present(const QString& title, const QString& body);

    QLabel* heading_;
    QPlainTextEdit* text_;
};
