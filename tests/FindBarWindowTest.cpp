// The main window's find bar: Ctrl+F, the lines listed as the find text is typed, the
// count, the lines' entries corrected and deleted, the book changed while it is open,
// Escape, and the window as designed while it is closed.

#include "Bytes.h"
#include "Charsets.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "store/NoteFile.h"
#include "forms/EntryField.h"
#include "forms/HelpViewer.h"
#include "ui/EntryDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace {

std::string cp1251(const char* utf8)
{
    return inCharset("CP1251", utf8);
}

std::string petrov() { return recordBytes(cp1251("Петров Иван"), "8(912)345-67-89", 40); }
std::string ivanova() { return recordBytes(cp1251("Иванова Анна"), "+79031112233", 30); }
std::string sidorov() { return recordBytes(cp1251("Сидоров Олег"), "123-45-67", 50); }

const QString kPetrovLine = QStringLiteral("Петров Иван\tТел: 8(912)345-67-89\tВозраст: 40");
const QString kIvanovaLine = QStringLiteral("Иванова Анна\tТел: +79031112233\tВозраст: 30");
const QString kSidorovLine = QStringLiteral("Сидоров Олег\tТел: 123-45-67\tВозраст: 50");

class FindBar : public WindowTest {
protected:
    TForm1& openWithBook(const std::string& book)
    {
        writeFile(kBookFileName, book);
        return openForm();
    }

    // Ctrl+F from a control of the window, then the text typed into the find field.
    void find(TForm1& f, const QString& text)
    {
        if (!f.Panel1->isVisible()) pressIn(f.edFio, Qt::Key_F);
        f.edFind->clear();
        typeText(f.edFind, text);
        finishPass();
    }

    // The find's pass run to its end from the event loop.
    void finishPass()
    {
        for (int i = 0; i < 2000 && form->Timer2->isActive(); ++i) QTest::qWait(1);
        ASSERT_FALSE(form->Timer2->isActive()) << "the find's pass did not end";
    }

    // The parts of Memo1's text that are highlighted.
    QStringList highlighted() const
    {
        QStringList parts;
        for (const QTextEdit::ExtraSelection& s : form->Memo1->extraSelections()) parts << s.cursor.selectedText();
        return parts;
    }

    // Every control of the window and where it is.
    QList<std::pair<QString, QRect>> layout() const
    {
        QList<std::pair<QString, QRect>> places;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (w->isVisible() && w->parentWidget() == form.get()) places.push_back({w->metaObject()->className(), w->geometry()});
        return places;
    }
};

TEST_F(FindBar, ClosedTheWindowIsAsDesignedAndOpeningTakesRoomFromTheTextArea)
{
    TForm1& f = openWithBook(petrov());
    const auto designed = layout();
    EXPECT_FALSE(f.Panel1->isVisible());
    EXPECT_EQ(f.Memo1->geometry(), QRect(8, 136, 457, 145));

    pressIn(f.edTel1, Qt::Key_F);
    ASSERT_TRUE(f.Panel1->isVisible());
    EXPECT_TRUE(f.edFind->hasFocus());
    // The bar lies along the text area's lower edge, inside its place.
    EXPECT_EQ(f.Memo1->geometry().top(), 136);
    EXPECT_LE(f.Memo1->geometry().bottom(), f.Panel1->geometry().top());
    EXPECT_EQ(f.Panel1->geometry().bottom(), QRect(8, 136, 457, 145).bottom());
    EXPECT_EQ(f.Panel1->geometry().left(), 8);
    EXPECT_EQ(f.Panel1->geometry().width(), 457);

    // Escape closes it, the focus goes back where it was, and the window is as before.
    QTest::keyClick(f.edFind, Qt::Key_Escape);
    EXPECT_FALSE(f.Panel1->isVisible());
    EXPECT_TRUE(f.edTel1->hasFocus());
    EXPECT_EQ(layout(), designed);

    // And so does its close button.
    pressIn(f.Memo1, Qt::Key_F);
    QTest::mouseClick(f.btnFindClose, Qt::LeftButton);
    EXPECT_FALSE(f.Panel1->isVisible());
    EXPECT_EQ(layout(), designed);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, TypingListsWhatEachTextFindsWithTheCount)
{
    TForm1& f = openWithBook(petrov() + ivanova() + sidorov());
    const struct {
        const char* what;
        QString text;
        QString lines;
        QString count;
        QStringList highlighted;
    } cases[] = {
        {"a part of two names, in book order", QStringLiteral("иван"), kPetrovLine + u'\n' + kIvanovaLine,
         QStringLiteral("Найдено: 2"), {QStringLiteral("Иван"), QStringLiteral("Иван")}},
        {"the Latin layout", QStringLiteral("cblj"), kSidorovLine, QStringLiteral("Найдено: 1"),
         {QStringLiteral("Сидо")}},
        {"a number in the other prefix", QStringLiteral("+7 912 345"), kPetrovLine, QStringLiteral("Найдено: 1"),
         {QStringLiteral("912)345")}},
        {"nothing found", QStringLiteral("кузнецов"), QString(), QStringLiteral("Не найдено"), {}},
        {"an empty field lists the whole book", QString(), kPetrovLine + u'\n' + kIvanovaLine + u'\n' + kSidorovLine,
         QStringLiteral("Найдено: 3"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        find(f, c.text);
        EXPECT_EQ(f.Memo1->toPlainText(), c.lines);
        EXPECT_EQ(f.Label8->text(), c.count);
        EXPECT_EQ(f.Label8->accessibleName(), c.count);
        EXPECT_EQ(highlighted(), c.highlighted);
    }
    // Closed, the count says nothing, to a screen reader neither: its name is the one it
    // had before any find, not the last count.
    find(f, QStringLiteral("кузнецов"));
    QTest::keyClick(f.edFind, Qt::Key_Escape);
    EXPECT_EQ(f.Label8->text(), QString());
    EXPECT_EQ(f.Label8->accessibleName(), QStringLiteral("Найдено"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, FoundLinesStandForTheirEntries)
{
    TForm1& f = openWithBook(petrov() + ivanova() + sidorov());
    find(f, QStringLiteral("олег"));
    ASSERT_EQ(f.Memo1->toPlainText(), kSidorovLine);

    // F2 on the found line corrects the third entry of the book; the find is listed again.
    f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->firstBlock()));
    Answers edited({[](QWidget* dialog) {
        auto* d = dynamic_cast<EntryDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        d->edVozr->selectAll();
        typeText(d->edVozr, QStringLiteral("51"));
        d->btnSave->click();
    }});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(edited);
    finishPass();
    const std::string corrected = recordBytes(cp1251("Сидоров Олег"), "123-45-67", 51);
    EXPECT_EQ(readFile(kBookFileName), petrov() + ivanova() + corrected);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Сидоров Олег\tТел: 123-45-67\tВозраст: 51"));

    // Ctrl+Shift+Delete on a found line deletes that entry and no other.
    find(f, QStringLiteral("анна"));
    f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->firstBlock()));
    Answers deleted({pressInBox(QStringLiteral("Удалить"))});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(deleted);
    finishPass();
    EXPECT_EQ(readFile(kBookFileName), petrov() + corrected);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    EXPECT_EQ(f.Label8->text(), QStringLiteral("Не найдено"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, TextPutIntoTheClosedBarOpensIt)
{
    // As an assistive tool may put it, into the hidden field.
    TForm1& f = openWithBook(petrov() + sidorov());
    f.edFind->setText(QStringLiteral("олег"));
    finishPass();
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_EQ(f.Memo1->toPlainText(), kSidorovLine);
    EXPECT_EQ(f.Label8->text(), QStringLiteral("Найдено: 1"));
    EXPECT_LE(f.Memo1->geometry().bottom(), f.Panel1->geometry().top());
}

TEST_F(FindBar, AnAdditionWhileOpenListsTheFindAgain)
{
    TForm1& f = openWithBook(petrov() + sidorov());
    find(f, QStringLiteral("петр"));
    ASSERT_EQ(f.Memo1->toPlainText(), kPetrovLine);
    typeText(f.edFio, QStringLiteral("Петрова Ольга"));
    typeText(f.edVozr1, QStringLiteral("20"));
    typeText(f.edTel1, QStringLiteral("555"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    finishPass();
    EXPECT_EQ(f.Memo1->toPlainText(), kPetrovLine + QStringLiteral("\nПетрова Ольга\tТел: 555\tВозраст: 20"));
    EXPECT_EQ(f.Label8->text(), QStringLiteral("Найдено: 2"));

    // "Считать" lists the whole book, with nothing highlighted, the bar still open.
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->document()->blockCount(), 3);
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_TRUE(f.Panel1->isVisible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, AKeystrokeDropsThePassUnderWay)
{
    // A large book, whose pass goes on from the event loop: the text typed next is what
    // is listed, with nothing of the text before it.
    std::string book;
    for (int i = 0; i < 300000; ++i) book += i % 3 == 0 ? petrov() : i % 3 == 1 ? ivanova() : sidorov();
    TForm1& f = openWithBook(book);
    pressIn(f.edFio, Qt::Key_F);
    typeText(f.edFind, QStringLiteral("ов"));
    // The keystroke shows the first screenful at once; the rest is still to come.
    EXPECT_GE(f.Memo1->document()->blockCount(), 20);
    EXPECT_TRUE(f.Timer2->isActive());
    typeText(f.edFind, QStringLiteral("а"));
    finishPass();
    EXPECT_EQ(f.Label8->text(), QStringLiteral("Найдено: 100000"));
    EXPECT_EQ(f.Memo1->document()->blockCount(), 100000);
    EXPECT_EQ(f.Memo1->document()->firstBlock().text(), kIvanovaLine);
    EXPECT_EQ(f.Memo1->document()->lastBlock().text(), kIvanovaLine);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, F1InTheFindFieldOpensTheTopicOnFinding)
{
    std::filesystem::copy_file(HELP_SOURCE_DIR "/MORVEL.HLP", "MORVEL.HLP");
    TForm1& f = openWithBook(petrov());
    pressIn(f.edFio, Qt::Key_F);
    QTest::keyClick(f.edFind, Qt::Key_F1);
    HelpViewer* viewer = Application->helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->title(), QStringLiteral("Поиск по части имени или телефона"));
    EXPECT_TRUE(viewer->body().contains(QStringLiteral("gtnhjd"))) << viewer->body().toStdString();
    viewer->close();
    // Elsewhere in the window F1 is still the program's first topic.
    pressIn(f.edFio, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(viewer->title(), QStringLiteral("Записная книжка"));
    viewer->close();
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, APassStoppedShortSaysSo)
{
    // A command that lets the book go stops the pass: a correction's dialog opened and
    // cancelled leaves the lines found so far, and the count says the find stopped short.
    std::string book;
    for (int i = 0; i < 300000; ++i) book += i % 2 ? petrov() : sidorov();
    TForm1& f = openWithBook(book);
    pressIn(f.edFio, Qt::Key_F);
    typeText(f.edFind, QStringLiteral("ов"));
    ASSERT_TRUE(f.Timer2->isActive());
    f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->firstBlock()));
    Answers cancelled({[](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(cancelled);
    EXPECT_FALSE(f.Timer2->isActive());
    const int shown = f.Memo1->document()->blockCount();
    EXPECT_LT(shown, 300000);
    EXPECT_TRUE(f.Label8->text().endsWith(QStringLiteral(", прервано"))) << f.Label8->text().toStdString();
    EXPECT_EQ(f.Label8->accessibleName(), f.Label8->text());
    // The longest count fits beside the field without covering the close button.
    f.Label8->setText(QStringLiteral("Найдено: 1000000, прервано"));
    EXPECT_LE(f.Label8->sizeHint().width(), f.Label8->width());
    EXPECT_LE(f.Label8->geometry().right(), f.btnFindClose->geometry().left());
    EXPECT_TRUE(errors.empty());
}

TEST_F(FindBar, AnUnreadableBookIsToldInTheErrorBox)
{
    TForm1& f = openWithBook(petrov());
    ASSERT_EQ(std::remove(kBookFileName), 0);
    ASSERT_EQ(mkdir(kBookFileName, 0700), 0);
    pressIn(f.edFio, Qt::Key_F);
    typeText(f.edFind, QStringLiteral("п"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("NoteBook.dat"))) << errors[0].text.toStdString();
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_EQ(f.Label8->text(), QString());
}

} // namespace
