// "Найти повторы" in Memo1's context menu: the groups it lists, which entry each line
// stands for, and the extras deleted from the listing as any listed entry is.

#include "Bytes.h"
#include "Charsets.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"
#include "ui/MemoFeed.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <map>
#include <optional>

namespace {

std::string entryBytes(const std::string& name, const std::string& phone, int32_t age)
{
    return recordBytes(inCharset("CP1251", name), inCharset("CP1251", phone), age);
}

// Two groups and an entry alone: Petrov's by the number in both its prefixes, Sidorov's
// by the name in two cases.
const std::string kPetrov = entryBytes("Петров Иван", "8(912)345-67-89", 30);
const std::string kSidorov = entryBytes("Сидоров", "555-12-34", 41);
const std::string kAlone = entryBytes("Один", "112", 5);
const std::string kIvanPetrov = entryBytes("Иван Петров", "+79123456789", 31);
const std::string kSidorovLower = entryBytes("сидоров", "", 0);
const QString kPetrovLine = QStringLiteral("Петров Иван\tТел: 8(912)345-67-89\tВозраст: 30");
const QString kSidorovLine = QStringLiteral("Сидоров\tТел: 555-12-34\tВозраст: 41");
const QString kIvanPetrovLine = QStringLiteral("Иван Петров\tТел: +79123456789\tВозраст: 31");
const QString kSidorovLowerLine = QStringLiteral("сидоров\tТел: \tВозраст: 0");

class RepeatsWindow : public WindowTest {
protected:
    TForm1& openWithBook(const std::string& book)
    {
        writeFile(kBookFileName, book);
        return openForm();
    }

    QTextBlock line(int number) const { return form->Memo1->document()->findBlockByNumber(number); }

    // The place and bytes the line stands for, or "nothing".
    std::string entryAt(int number) const
    {
        const std::optional<ReadRecord> entry = form->entryOf(line(number));
        return entry ? std::to_string(entry->index) + ":" +
                           std::string(reinterpret_cast<const char*>(&entry->record), kRecordSize)
                     : "nothing";
    }
    static std::string entry(uint64_t index, const std::string& bytes) { return std::to_string(index) + ":" + bytes; }

    // Right-clicks Memo1, reads the menu's entries and clicks the one named.
    QStringList useMenu(const QString& choose)
    {
        QStringList entries;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries << (action->isSeparator() ? QStringLiteral("—") : action->text());
                if (action->text() == choose) chosen = action;
            }
            ASSERT_NE(chosen, nullptr) << "no entry " << choose.toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        });
        QWidget* viewport = form->Memo1->viewport();
        const QPoint at(30, 10);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        return entries;
    }

    void putCursor(int first, int last = -1)
    {
        QTextCursor cursor(line(first));
        if (last >= 0) {
            const QTextBlock end = line(last);
            cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        }
        form->Memo1->setTextCursor(cursor);
    }

    void waitForListing()
    {
        for (int spins = 0; form->Timer1->isActive() && spins < 100000; ++spins)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

TEST_F(RepeatsWindow, TheMenuEntryListsTheGroupsWithABlankLineBetweenThem)
{
    const std::string book = kPetrov + kSidorov + kAlone + kIvanPetrov + kSidorovLower;
    TForm1& f = openWithBook(book);
    std::map<QWidget*, QRect> designed;
    for (QWidget* control : f.findChildren<QWidget*>()) designed[control] = control->geometry();

    const QStringList menu = useMenu(QStringLiteral("Найти повторы"));
    // After the entry commands, which then delete the extras, before Qt's own entries.
    ASSERT_GE(menu.size(), 7);
    EXPECT_EQ(menu.mid(3, 4), QStringList({QStringLiteral("Удалить запись"), QStringLiteral("—"),
                                           QStringLiteral("Найти повторы"), QStringLiteral("—")}));
    EXPECT_EQ(f.Memo1->toPlainText(), QStringList({kPetrovLine, kIvanPetrovLine, QString(), kSidorovLine,
                                                    kSidorovLowerLine})
                                          .join(u'\n'));
    const std::vector<std::string> stands = {entry(0, kPetrov), entry(3, kIvanPetrov), "nothing", entry(1, kSidorov),
                                             entry(4, kSidorovLower)};
    for (size_t i = 0; i < stands.size(); ++i) EXPECT_EQ(entryAt(static_cast<int>(i)), stands[i]) << "line " << i;
    EXPECT_TRUE(errors.empty());
    // Every control keeps its place and size.
    for (const auto& [control, geometry] : designed)
        EXPECT_EQ(control->geometry(), geometry) << control->objectName().toStdString();

    // A book without repeats says so, on a line that stands for nothing.
    writeFile(kBookFileName, kPetrov + kSidorov + kAlone);
    useMenu(QStringLiteral("Найти повторы"));
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Повторов не найдено"));
    EXPECT_EQ(entryAt(0), "nothing");
    EXPECT_EQ(readFile(kBookFileName), kPetrov + kSidorov + kAlone);
    EXPECT_TRUE(errors.empty());

    // A book that cannot be read is told, not taken for one without repeats.
    std::filesystem::remove(kBookFileName);
    std::filesystem::create_directory(kBookFileName);
    useMenu(QStringLiteral("Найти повторы"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().text.startsWith(QStringLiteral("Не удалось прочитать файл NoteBook.dat")))
        << errors.front().text.toStdString();
    EXPECT_NE(f.Memo1->toPlainText(), QStringLiteral("Повторов не найдено"));
}

TEST_F(RepeatsWindow, DeletingAnExtraFromTheListingRemovesExactlyThatRecord)
{
    TForm1& f = openWithBook(kPetrov + kSidorov + kAlone + kIvanPetrov + kSidorovLower);
    useMenu(QStringLiteral("Найти повторы"));

    // The second line of the first group: the book's fourth entry, not its second.
    putCursor(1);
    BoxSeen one;
    Answers answer({pressInBox(QStringLiteral("Удалить"), &one)});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(answer);
    EXPECT_EQ(one.text, QStringLiteral("Удалить запись «%1»?").arg(kIvanPetrovLine));
    EXPECT_EQ(readFile(kBookFileName), kPetrov + kSidorov + kAlone + kSidorovLower);
    EXPECT_EQ(f.Memo1->toPlainText(),
              QStringList({kPetrovLine, QString(), kSidorovLine, kSidorovLowerLine}).join(u'\n'));
    // The entry after the one deleted moved up in the book, and its line with it.
    EXPECT_EQ(entryAt(0), entry(0, kPetrov));
    EXPECT_EQ(entryAt(1), "nothing");
    EXPECT_EQ(entryAt(2), entry(1, kSidorov));
    EXPECT_EQ(entryAt(3), entry(3, kSidorovLower));

    // Several at once, the blank line among them: one question for the two entries.
    putCursor(0, 2);
    BoxSeen two;
    Answers answers({pressInBox(QStringLiteral("Удалить"), &two)});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(answers);
    EXPECT_EQ(two.text, QStringLiteral("Удалить записей: 2?"));
    EXPECT_EQ(readFile(kBookFileName), kAlone + kSidorovLower);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringList({QString(), kSidorovLowerLine}).join(u'\n'));
    EXPECT_EQ(entryAt(1), entry(1, kSidorovLower));
    EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
}

TEST_F(RepeatsWindow, ALongListingsLinesStandForTheirEntriesAcrossThePiecesItArrivesIn)
{
    // More lines than go in at once: the blank lines fall where pieces meet, too.
    const int groups = static_cast<int>(MemoFeed::kWholeAtOnce);
    std::string book;
    for (int i = 0; i < groups; ++i) book += recordBytes("N" + std::to_string(i), std::to_string(1000000 + i), 1);
    for (int i = 0; i < groups; ++i) book += recordBytes("n" + std::to_string(i), "", 2);
    TForm1& f = openWithBook(book);
    useMenu(QStringLiteral("Найти повторы"));
    EXPECT_TRUE(f.Timer1->isActive());
    waitForListing();
    ASSERT_EQ(f.Memo1->document()->blockCount(), groups * 3 - 1);
    for (int i = 0; i < groups; ++i) {
        const auto first = static_cast<size_t>(i), second = static_cast<size_t>(groups + i);
        ASSERT_EQ(entryAt(3 * i), entry(first, book.substr(first * kRecordSize, kRecordSize))) << "group " << i;
        ASSERT_EQ(entryAt(3 * i + 1), entry(second, book.substr(second * kRecordSize, kRecordSize))) << "group " << i;
        if (i + 1 < groups) {
            ASSERT_EQ(entryAt(3 * i + 2), "nothing") << "after group " << i;
        }
    }
    EXPECT_TRUE(errors.empty());
}

// The two phones' exports of one address book (tests/repeats/), imported through the
// window as a user drops them, then the repeats listed: the same groups notebook-find
// --repeats prints (RepeatsCommandTest).
TEST_F(RepeatsWindow, FindsTheContactsOfTwoPhoneExportsImportedThroughTheWindow)
{
    TForm1& f = openForm();
    Answers answers{pressInBox(QStringLiteral("Добавить"))};
    f.importFiles({QStringLiteral(REPEATS_FIXTURES "/android.vcf"), QStringLiteral(REPEATS_FIXTURES "/iphone.vcf")});
    settle(answers);
    ASSERT_EQ(readFile(kBookFileName).size(), 10 * kRecordSize);
    useMenu(QStringLiteral("Найти повторы"));
    // The groups notebook-find --repeats prints, without the last line's end.
    std::string expected = readFile(REPEATS_FIXTURES "/repeats.txt");
    expected.pop_back();
    EXPECT_EQ(f.Memo1->toPlainText(), QString::fromStdString(expected));
    // The extra of the first group, the iPhone's, goes; the Android's stays.
    const std::string before = readFile(kBookFileName);
    putCursor(1);
    Answers deleting({pressInBox(QStringLiteral("Удалить"))});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(deleting);
    EXPECT_EQ(readFile(kBookFileName), before.substr(0, 5 * kRecordSize) + before.substr(6 * kRecordSize));
    EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
}

} // namespace

// A deletion taken back brings each line back into its own group: the last of a group
// before the blank line after it, the first of the next group after it.
TEST_F(RepeatsWindow, ADeletionTakenBackPutsEachLineBackInItsGroup)
{
    const std::string book = kPetrov + kSidorov + kAlone + kIvanPetrov + kSidorovLower;
    TForm1& f = openWithBook(book);
    useMenu(QStringLiteral("Найти повторы"));
    const QString listed = f.Memo1->toPlainText();
    const std::vector<std::string> stands = {entry(0, kPetrov), entry(3, kIvanPetrov), "nothing", entry(1, kSidorov),
                                             entry(4, kSidorovLower)};
    const struct {
        const char* what;
        int first, last;
    } cases[] = {
        {"the last line of the first group", 1, 1},
        {"the first line of the second group", 3, 3},
        {"the last of one group, the blank line and the first of the next", 1, 3},
        {"every line", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putCursor(c.first, c.last);
        Answers answer({pressInBox(QStringLiteral("Удалить"))});
        pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        settle(answer);
        ASSERT_NE(readFile(kBookFileName), book);
        f.actUndo->trigger();
        EXPECT_EQ(readFile(kBookFileName), book);
        EXPECT_EQ(f.Memo1->toPlainText(), listed);
        for (size_t i = 0; i < stands.size(); ++i) EXPECT_EQ(entryAt(static_cast<int>(i)), stands[i]) << "line " << i;
    }
    EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
}
