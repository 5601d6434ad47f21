/*
 * Builds a critical message box with a single OK button and answers the copy key by putting the
 * whole box on the clipboard as text.
 */
#include "ErrorBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

ErrorBox::ErrorBox(const QString& title, const QString& text, QWidget* parent)
    : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent)
{
    // Without this, Qt guesses the format, and a message that looks like markup would be rendered
    // instead of shown literally.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    button(QMessageBox::Ok)->setIcon(QIcon());
}

QString ErrorBox::copyText() const
{
    const QString rule = QStringLiteral("---------------------------\n");
    QString copied = rule + windowTitle() + QLatin1Char('\n') + rule + text() + QLatin1Char('\n') +
                     rule;
    // Three blanks follow each caption, so the one button adds "OK" and three blanks before the
    // closing rule.
    for (const QAbstractButton* b : buttons()) copied += b->text() + QStringLiteral("   ");
    return copied + QLatin1Char('\n') + rule;
}

void ErrorBox::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(copyText());
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}
