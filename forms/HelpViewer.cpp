#include "HelpViewer.h"

#include "Controls.h"

#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

HelpViewer::HelpViewer()
    : heading_(new QLabel(this)), text_(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Справка — Записная книжка"));
    resize(680, 520);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(18);
    heading_->setFont(headingFont);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setWordWrap(true);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setAccessibleName(QStringLiteral("Текст справки"));
    nameScrollBars(text_, text_->accessibleName());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(text_);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void HelpViewer::showTopic(const QString& title, const QString& body)
{
    present(title, body);
}

void HelpViewer::showProblem(const QString& message)
{
    present(QStringLiteral("Справка недоступна"), message);
}

QString HelpViewer::title() const
{
    return heading_->text();
}

QString HelpViewer::body() const
{
    return text_->toPlainText();
}

void HelpViewer::present(const QString& title, const QString& body)
{
    heading_->setText(title);
    text_->setPlainText(body);
    bringToFront(this);
}
