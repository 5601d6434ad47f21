#pragma once

#include "runtime/HelpFile.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// A plain window that shows one topic of the help file, or why it cannot. The file's
// other topics are a choice away, in a list above the text.
class HelpViewer : public QWidget {
public:
    HelpViewer();

    // Shows the topic of this context number; topics holds it and all the others.
    void showTopics(std::vector<HelpTopic> topics, int context);
    void showProblem(const QString& message);

    QComboBox* topicList() const { return topicList_; }

    QString title() const;
    QString body() const;

private:
    void topicChosen(int index);
    void present(const QString& title, const QString& body);

    std::vector<HelpTopic> topics_;
    QComboBox* topicList_;
    QLabel* heading_;
    QPlainTextEdit* text_;
};
