#include "HelpViewer.h"

#include "Controls.h"
#include "WindowText.h"

#include <algorithm>

#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

HelpViewer::HelpViewer()
    : topicList_(new QComboBox(this)), heading_(new QLabel(this)), text_(new QPlainTextEdit(this))
{
    setWindowTitle(qtext(_("Справка — Записная книжка")));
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
    text_->setAccessibleName(qtext(_("Текст справки")));
    nameScrollBars(text_, text_->accessibleName());
    topicList_->setAccessibleName(qtext(_("Разделы справки")));
    topicList_->hide();
    connect(topicList_, &QComboBox::activated, this, [this](int index) { topicChosen(index); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(topicList_);
    layout->addWidget(heading_);
    layout->addWidget(text_);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void HelpViewer::showTopics(std::vector<HelpTopic> topics, int context)
{
    topics_ = std::move(topics);
    topicList_->clear();
    for (const HelpTopic& topic : topics_) topicList_->addItem(QString::fromStdString(topic.title));
    const auto found = std::find_if(topics_.begin(), topics_.end(),
                                    [context](const HelpTopic& topic) { return topic.context == context; });
    // An unknown context falls back to the first topic: with contexts 10, 20 and 30, asking for 20
    // gives row 1 and asking for 99 gives row 0.
    const int current = found == topics_.end() ? 0 : static_cast<int>(found - topics_.begin());
    topicList_->setVisible(topics_.size() > 1);
    topicList_->setCurrentIndex(current);
    topicChosen(current);
}

void HelpViewer::showProblem(const QString& message)
{
    topics_.clear();
    topicList_->clear();
    topicList_->hide();
    present(qtext(_("Справка недоступна")), message);
}

void HelpViewer::topicChosen(int index)
{
    // Also covers an empty topic list, where showTopics passes 0: the old heading and text stay
    // and the window is not raised.
    if (index < 0 || static_cast<size_t>(index) >= topics_.size()) return;
    const HelpTopic& topic = topics_[static_cast<size_t>(index)];
    present(QString::fromStdString(topic.title), QString::fromStdString(topic.body));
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
