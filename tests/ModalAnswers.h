#pragma once
// Modal dialogs and boxes answered as a user answers them, through their controls, each
// once it is up; and keys pressed in a window that is the active one.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

// Answers the modal dialogs the test's next step opens, in turn, each once it is up.
class Answers : public QObject {
public:
    using Answer = std::function<void(QWidget* dialog)>;

    explicit Answers(std::initializer_list<Answer> answers) : answers_(answers)
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
        deadline_.start();
    }

    bool allGiven() const { return answers_.empty(); }

private:
    // A dialog left up that no answer closes would hold the test in its event loop for
    // good: past the deadline, each is closed and the test fails instead.
    static constexpr qint64 kDeadlineMs = 20000;

    void poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && !answers_.empty() && deadline_.elapsed() > kDeadlineMs) {
            ADD_FAILURE() << "a dialog was left up: " << dialog->metaObject()->className() << " "
                          << dialog->windowTitle().toStdString();
            answers_.clear();
            if (auto* modal = qobject_cast<QDialog*>(dialog)) modal->reject();
            return;
        }
        // A dialog answered once is passed over when it comes to the fore again (a file
        // dialog after its question whether to replace a file).
        if (!dialog || answers_.empty() || answered_.contains(dialog)) return;
        answered_.append(dialog);
        Answer answer = answers_.front();
        answers_.pop_front();
        // Outside the timer's own call: an answer may open the next dialog, whose event
        // loop the timer must reach again.
        QTimer::singleShot(0, dialog, [answer, dialog] { answer(dialog); });
    }

    std::deque<Answer> answers_;
    QList<QPointer<QWidget>> answered_;
    QTimer timer_;
    QElapsedTimer deadline_;
};

// What an import box said and which button the answer pressed.
struct BoxSeen {
    QString text;
    QStringList buttons;
    QString defaultButton;
};

inline Answers::Answer pressInBox(const QString& button, BoxSeen* seen = nullptr)
{
    return [=](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr) << "a message box, not " << dialog->metaObject()->className() << " "
                                << dialog->windowTitle().toStdString();
        if (seen) {
            seen->text = box->text();
            for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
            seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        }
        if (button == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) return b->click();
        ADD_FAILURE() << "no button " << button.toStdString();
    };
}

// Types the name into a file dialog's own name field and presses Enter, after choosing
// the filter, when one is given.
inline Answers::Answer typeInFileDialog(const QString& name, const QString& filter = {})
{
    return [=](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr) << "a file dialog";
        if (!filter.isEmpty()) {
            auto* filters = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(filters, nullptr);
            ASSERT_GE(filters->findText(filter), 0) << filter.toStdString();
            // Chosen with the arrow keys, as a user would.
            filters->setFocus();
            for (int i = 0; i < filters->count() && filters->currentText() != filter; ++i)
                QTest::keyClick(filters, Qt::Key_Down);
            ASSERT_EQ(filters->currentText(), filter);
        }
        auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        // The name completed from the folder's files may pop up, as it does when a user
        // types; Return would then go to the list of completions.
        if (edit->completer() && edit->completer()->popup()) edit->completer()->popup()->hide();
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Runs the event loop until the answers are given and the step's effects are done.
inline void settle(const Answers& answers)
{
    for (int i = 0; i < 400 && !answers.allGiven(); ++i) QTest::qWait(5);
    EXPECT_TRUE(answers.allGiven()) << "a dialog the test expected did not come up";
    QTest::qWait(10);
}

// A key pressed in a control of the window, which is the active one, as the user's is.
inline void pressIn(QWidget* control, int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    // Made active here and now: the offscreen platform may hand the activation back to
    // the window only later after a dialog has closed.
    QApplication::setActiveWindow(control->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(control->window()));
    control->setFocus();
    QTest::keyClick(control, static_cast<Qt::Key>(key), modifiers);
}
