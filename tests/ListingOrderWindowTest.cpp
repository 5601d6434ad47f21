// The order of the listed lines chosen in the text area's context menu ("Упорядочить"):
// what "Считать", "Поиск" and the find bar list in each order, read back from Memo1 with
// the entry each line stands for; corrections and deletions on an ordered listing; a long
// ordered listing arriving as a long one does; the window as designed throughout.

#include "Bytes.h"
#include "Charsets.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "store/NoteFile.h"
#include "forms/EntryField.h"
#include "ui/EntryDialog.h"
#include "ui/MemoFeed.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

std::string cp1251(const char* utf8)
{
    return inCharset("CP1251", utf8);
}

// Ё and е, a small first letter, Latin, the same name twice, a negative age.
const std::string kBook[] = {
    recordBytes(cp1251("Яковлев Олег"), "111", 40),
    recordBytes(cp1251("ёлкина Анна"), "222", -3),
    recordBytes("Smith John", "333", 25),
    recordBytes(cp1251("Елисеев Пётр"), "444", 40),
    recordBytes(cp1251("Елисеев Пётр"), "555", 2),
};
const QString kLines[] = {
    QStringLiteral("Яковлев Олег\tТел: 111\tВозраст: 40"), QStringLiteral("ёлкина Анна\tТел: 222\tВозраст: -3"),
    QStringLiteral("Smith John\tТел: 333\tВозраст: 25"),  QStringLiteral("Елисеев Пётр\tТел: 444\tВозраст: 40"),
    QStringLiteral("Елисеев Пётр\tТел: 555\tВозраст: 2"),
};

std::string wholeBook()
{
    std::string book;
    for (const std::string& record : kBook) book += record;
    return book;
}

const QString kByBook = QStringLiteral("по порядку записи");
const QString kByName = QStringLiteral("по имени");
const QString kByAge = QStringLiteral("по возрасту");

class OrderWindow : public WindowTest {
protected:
    TForm1& openWithBook(const std::string& book)
    {
        writeFile(kBookFileName, book);
        return openForm();
    }

    // Opens Memo1's context menu, then its submenu "Упорядочить" through its entry, and
    // clicks the entry named there (or closes both menus). The submenu's entries as seen,
    // a checked one marked "✓".
    QStringList chooseOrder(const QString& choose = {})
    {
        QStringList seen;
        bool over = false;
        QTimer poll;
        poll.setInterval(5);
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (over || !popup) return;
            if (++ticks > 400) {
                ADD_FAILURE() << "no submenu Упорядочить came up";
                over = true;
                popup->close();
                return;
            }
            if (popup->title() != QStringLiteral("Упорядочить")) {
                for (QAction* entry : popup->actions())
                    if (entry->menu() && entry->text() == QStringLiteral("Упорядочить")) popup->setActiveAction(entry);
                return;
            }
            QAction* chosen = nullptr;
            for (QAction* entry : popup->actions()) {
                seen << (entry->isChecked() ? QStringLiteral("✓ ") : QString()) + entry->text();
                if (entry->text() == choose) chosen = entry;
            }
            over = true;
            if (chosen)
                QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(chosen).center());
            else
                while (auto* open = QApplication::activePopupWidget()) open->close();
        });
        poll.start();
        const QPoint at(20, 10);
        QWidget* viewport = form->Memo1->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        return seen;
    }

    void search(TForm1& f, QLineEdit* field, const QString& text)
    {
        field->clear();
        typeText(field, text);
        QTest::mouseClick(f.btnFind, Qt::LeftButton);
    }

    void find(TForm1& f, const QString& text)
    {
        if (!f.Panel1->isVisible()) pressIn(f.edFio, Qt::Key_F);
        f.edFind->clear();
        typeText(f.edFind, text);
        waitForLines();
    }

    // The listing, or the find's pass, run to its end from the event loop.
    void waitForLines()
    {
        for (int i = 0; i < 100000 && (form->Timer1->isActive() || form->Timer2->isActive()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(form->Timer1->isActive() || form->Timer2->isActive()) << "the lines did not all come";
    }

    // Memo1's lines, each with the place in the book of the entry it stands for, and
    // whether that entry is the record read from there.
    std::vector<std::pair<QString, std::optional<uint64_t>>> listed(const std::vector<std::string>& book) const
    {
        std::vector<std::pair<QString, std::optional<uint64_t>>> lines;
        for (QTextBlock line = form->Memo1->document()->firstBlock(); line.isValid(); line = line.next()) {
            const std::optional<ReadRecord> entry = form->entryOf(line);
            std::optional<uint64_t> place;
            if (entry && entry->index < book.size() &&
                std::string(reinterpret_cast<const char*>(&entry->record), sizeof(NoteRecord)) == book[entry->index])
                place = entry->index;
            lines.push_back({line.text(), place});
        }
        return lines;
    }

    static std::vector<std::pair<QString, std::optional<uint64_t>>> expected(std::initializer_list<uint64_t> places)
    {
        std::vector<std::pair<QString, std::optional<uint64_t>>> lines;
        for (const uint64_t place : places) lines.push_back({kLines[place], place});
        return lines;
    }

    // Every control of the window and where it is.
    QList<std::pair<QString, QRect>> layout() const
    {
        QList<std::pair<QString, QRect>> places;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (w->parentWidget() == form.get())
                places.push_back({w->metaObject()->className() + QStringLiteral(" ") + w->objectName(), w->geometry()});
        return places;
    }
};

TEST_F(OrderWindow, EachOrderListsReadSearchAndTheFindBarAndEveryLineIsItsEntry)
{
    TForm1& f = openWithBook(wholeBook());
    const std::vector<std::string> book(std::begin(kBook), std::end(kBook));
    const auto designed = layout();
    const struct {
        const char* what;
        std::function<void()> list;
        std::vector<std::pair<QString, std::optional<uint64_t>>> byBook, byName, byAge;
    } listings[] = {
        // Ё after Е in the same place, a small letter among capitals, Latin after
        // Cyrillic, equal names in book order; ages signed, equal ages in book order.
        {"Считать", [&] { QTest::mouseClick(f.btncalc, Qt::LeftButton); }, expected({0, 1, 2, 3, 4}),
         expected({3, 4, 1, 0, 2}), expected({1, 4, 2, 0, 3})},
        {"Поиск by age", [&] { search(f, f.edvozr2, QStringLiteral("40")); }, expected({0, 3}), expected({3, 0}),
         expected({0, 3})},
        {"Поиск by letter", [&] { search(f, f.edbukv, QStringLiteral("Е")); }, expected({3, 4}), expected({3, 4}),
         expected({4, 3})},
        // ел finds ёл too.
        {"the find bar", [&] { find(f, QStringLiteral("ел")); }, expected({1, 3, 4}), expected({3, 4, 1}),
         expected({1, 4, 3})},
    };
    for (const auto& l : listings) {
        SCOPED_TRACE(l.what);
        // Listed in book order, then each order chosen: the same entries listed again in
        // it, each line still its entry's; and listed afresh, in the order in force.
        ASSERT_EQ(chooseOrder(kByBook).size(), 3u);
        l.list();
        waitForLines();
        EXPECT_EQ(listed(book), l.byBook);
        for (const auto& [order, lines] : {std::pair{kByName, l.byName}, std::pair{kByAge, l.byAge},
                                           std::pair{kByBook, l.byBook}, std::pair{kByAge, l.byAge}}) {
            SCOPED_TRACE(order.toStdString());
            chooseOrder(order);
            waitForLines();
            EXPECT_EQ(listed(book), lines);
            l.list();
            waitForLines();
            EXPECT_EQ(listed(book), lines);
        }
        if (f.Panel1->isVisible()) {
            EXPECT_EQ(f.Label8->text(), QStringLiteral("Найдено: 3"));
            QTest::keyClick(f.edFind, Qt::Key_Escape);
        }
        EXPECT_EQ(layout(), designed);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(OrderWindow, TheBooksOrderIsCheckedAtEveryStartAndOneOrderAtATime)
{
    {
        TForm1& f = openWithBook(wholeBook());
        EXPECT_EQ(chooseOrder(), QStringList({QStringLiteral("✓ ") + kByBook, kByName, kByAge}));
        // Nothing listed yet: the start-up text stays, and the order waits for a listing.
        f.Memo1->setPlainText(QStringLiteral("заметка"));
        chooseOrder(kByName);
        EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("заметка"));
        EXPECT_EQ(chooseOrder(), QStringList({kByBook, QStringLiteral("✓ ") + kByName, kByAge}));
        // The entry in force chosen again lists nothing anew.
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        f.Memo1->appendPlainText(QStringLiteral("заметка"));
        chooseOrder(kByName);
        EXPECT_TRUE(f.Memo1->toPlainText().endsWith(QStringLiteral("\nзаметка")));
        EXPECT_TRUE(f.Memo1->toPlainText().startsWith(kLines[3]));
    }
    // Nothing is kept between runs: the next window starts in book order.
    form.reset();
    chart.reset();
    TForm1& f = openForm();
    EXPECT_EQ(chooseOrder(), QStringList({QStringLiteral("✓ ") + kByBook, kByName, kByAge}));
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->document()->firstBlock().text(), kLines[0]);
    EXPECT_TRUE(errors.empty());
}

TEST_F(OrderWindow, WhatIsListedAgainIsWhatTheTextAreaStillLists)
{
    TForm1& f = openWithBook(wholeBook());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    // The second line deleted by hand (no entry is deleted from the book), and a line typed.
    QTextCursor second(f.Memo1->document()->findBlockByNumber(1));
    second.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    f.Memo1->setTextCursor(second);
    f.Memo1->setFocus();
    QTest::keyClick(f.Memo1, Qt::Key_Delete);
    f.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    typeText(f.Memo1, QStringLiteral("заметка"));
    chooseOrder(kByName);
    EXPECT_EQ(listed({std::begin(kBook), std::end(kBook)}), expected({3, 4, 0, 2}));
    EXPECT_EQ(readFile(kBookFileName), wholeBook());

    // Emptied by hand, the text area lists nothing: the order waits for the next listing.
    f.Memo1->selectAll();
    QTest::keyClick(f.Memo1, Qt::Key_Delete);
    chooseOrder(kByAge);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_EQ(listed({std::begin(kBook), std::end(kBook)}), expected({1, 4, 2, 0, 3}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(OrderWindow, ACorrectionAndADeletionOnAnOrderedListingActOnTheLinesOwnRecords)
{
    TForm1& f = openWithBook(wholeBook());
    chooseOrder(kByName);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_EQ(listed({std::begin(kBook), std::end(kBook)}), expected({3, 4, 1, 0, 2}));

    // The first line is the fourth record: F2 there corrects that one and no other.
    f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->findBlockByNumber(0)));
    Answers corrected({[](QWidget* dialog) {
        auto* entry = dynamic_cast<EntryDialog*>(dialog);
        ASSERT_NE(entry, nullptr);
        entry->edVozr->selectAll();
        QTest::keyClick(entry->edVozr, Qt::Key_Delete);
        typeText(entry->edVozr, QStringLiteral("41"));
        entry->btnSave->click();
    }});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(corrected);
    const std::string fourth = recordBytes(cp1251("Елисеев Пётр"), "444", 41);
    EXPECT_EQ(readFile(kBookFileName), kBook[0] + kBook[1] + kBook[2] + fourth + kBook[4]);

    // The third line is the second record: Ctrl+Shift+Delete there deletes it, and the
    // lines after it in the book stand for their records one place up.
    f.Memo1->setTextCursor(QTextCursor(f.Memo1->document()->findBlockByNumber(2)));
    Answers deleted({pressInBox(QStringLiteral("Удалить"))});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(deleted);
    const std::vector<std::string> now = {kBook[0], kBook[2], fourth, kBook[4]};
    std::string nowBytes;
    for (const std::string& record : now) nowBytes += record;
    EXPECT_EQ(readFile(kBookFileName), nowBytes);
    EXPECT_EQ(listed(now), (std::vector<std::pair<QString, std::optional<uint64_t>>>{
                               {QStringLiteral("Елисеев Пётр\tТел: 444\tВозраст: 41"), 2},
                               {kLines[4], 3},
                               {kLines[0], 0},
                               {kLines[2], 1}}));

    // Ordered by age now, the corrected and the moved entries keep standing for theirs.
    chooseOrder(kByAge);
    EXPECT_EQ(listed(now), (std::vector<std::pair<QString, std::optional<uint64_t>>>{
                               {kLines[4], 3},
                               {kLines[2], 1},
                               {kLines[0], 0},
                               {QStringLiteral("Елисеев Пётр\tТел: 444\tВозраст: 41"), 2}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(OrderWindow, ALongListingByNameShowsItsFirstLinesAtOnceAndTheRestInOrder)
{
    // More lines than go in at once, their names in the reverse of book order: the first
    // screen can only be right when the whole book was ordered before it.
    const int count = static_cast<int>(MemoFeed::kWholeAtOnce) * 2;
    std::string book;
    QStringList byName;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(100000 + count - i);
        book += recordBytes(cp1251("Имя") + number, "", i);
    }
    for (int i = count - 1; i >= 0; --i)
        byName << QStringLiteral("Имя%1\tТел: \tВозраст: %2").arg(100000 + count - i).arg(i);
    TForm1& f = openWithBook(book);
    chooseOrder(kByName);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.ProgressBar1->isVisible());
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    const int first = f.Memo1->document()->blockCount();
    EXPECT_LT(first, count);
    EXPECT_EQ(f.Memo1->toPlainText(), byName.mid(0, first).join(u'\n'));
    waitForLines();
    EXPECT_EQ(f.Memo1->toPlainText(), byName.join(u'\n'));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const std::optional<ReadRecord> last = f.entryOf(f.Memo1->document()->lastBlock());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->index, 0u);

    // The find bar's lines, found in the whole book, then ordered: the same.
    find(f, QStringLiteral("имя"));
    EXPECT_EQ(f.Memo1->toPlainText(), byName.join(u'\n'));
    EXPECT_EQ(f.Label8->text(), QStringLiteral("Найдено: %1").arg(count));
    QTest::keyClick(f.edFind, Qt::Key_Escape);

    // Chosen while the lines still arrive, another order takes the whole listing, not
    // only the lines shown so far.
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(f.Timer1->isActive());
    chooseOrder(kByBook);
    waitForLines();
    EXPECT_EQ(f.Memo1->document()->blockCount(), count);
    EXPECT_EQ(f.Memo1->document()->firstBlock().text(), byName.back());
    EXPECT_TRUE(errors.empty());
}

} // namespace
