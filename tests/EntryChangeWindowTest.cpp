// Correcting and deleting entries from the main window: which entry each line of Memo1
// stands for, the context menu and the keys that reach it, the dialog and the question,
// and what the book holds afterwards, byte by byte.

#include "Bytes.h"
#include "LockHolder.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "runtime/SystemCalls.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"
#include "ui/DeleteConfirmation.h"
#include "forms/EntryField.h"
#include "ui/EntryDialog.h"
#include "ui/MemoFeed.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// Three entries as a file made elsewhere may hold them: bytes after the name's end that
// the line does not show, so that an entry kept as its line would differ from the one read.
std::string ann() { return textField("Ann", 60).replace(10, 3, "zzz") + textField("111", 16) + ageBytes(10); }
std::string bob() { return recordBytes("Bob", "222", 20); }
std::string cid() { return recordBytes("Cid", "333", 70); }
std::string dan() { return recordBytes("Dan", "444", 20); }

const QString kAnnLine = QStringLiteral("Ann\tТел: 111\tВозраст: 10");
const QString kBobLine = QStringLiteral("Bob\tТел: 222\tВозраст: 20");
const QString kCidLine = QStringLiteral("Cid\tТел: 333\tВозраст: 70");
const QString kDanLine = QStringLiteral("Dan\tТел: 444\tВозраст: 20");

std::string bytesOf(const NoteRecord& record)
{
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

class EntryChange : public WindowTest {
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
        return entry ? std::to_string(entry->index) + ":" + bytesOf(entry->record) : "nothing";
    }

    static std::string entry(uint64_t index, const std::string& bytes) { return std::to_string(index) + ":" + bytes; }

    // Puts Memo1's cursor on the line, or selects the lines from first to last.
    void putCursor(int first, int last = -1)
    {
        QTextCursor cursor(line(first));
        if (last >= 0) {
            const QTextBlock end = line(last);
            cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        }
        form->Memo1->setTextCursor(cursor);
    }

    // Opens Memo1's context menu at the line's middle, reads its entries (text, keys,
    // whether enabled), then clicks the entry named, or closes the menu without choosing.
    QStringList useMenu(int lineNumber, const QString& choose = {})
    {
        const QRect at = form->Memo1->cursorRect(QTextCursor(line(lineNumber)));
        return useMenuAt(at.center() + QPoint(20, 0), choose);
    }

    // The same with a right click at this point of Memo1's viewport.
    QStringList useMenuAt(QPoint at, const QString& choose = {})
    {
        QStringList entries;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) {
                    entries << QStringLiteral("—");
                    continue;
                }
                entries << action->text() + QLatin1Char('\t') + action->shortcut().toString() +
                               (action->isEnabled() ? QString() : QStringLiteral(" (недоступно)"));
                if (action->text() == choose) chosen = action;
            }
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        // As the mouse's right button asks for it: at the viewport, which hands it to Memo1.
        QWidget* viewport = form->Memo1->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        return entries;
    }

    std::vector<ShownError> bookChangedError() const
    {
        return {{QStringLiteral("Записная книжка"), QString::fromUtf8(kBookChangedSinceListing)}};
    }
};

// The dialog's fields as the user finds them, then the answer.
Answers::Answer inEntryDialog(std::function<void(EntryDialog*)> answer, QStringList* seen = nullptr)
{
    return [=](QWidget* dialog) {
        auto* entry = dynamic_cast<EntryDialog*>(dialog);
        ASSERT_NE(entry, nullptr) << "the entry dialog, not " << dialog->metaObject()->className();
        if (seen)
            *seen = {entry->windowTitle(), entry->edFio->text(), entry->edTel->text(), entry->edVozr->text()};
        answer(entry);
    };
}

// Empties the field and types the text, as a user would.
void retype(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, text);
}

TEST_F(EntryChange, EachListedLineStandsForItsEntryAsRead)
{
    TForm1& f = openWithBook(ann() + bob() + cid() + dan());
    const struct {
        const char* what;
        std::function<void()> list;
        std::vector<std::string> lines;
    } cases[] = {
        {"Считать", [&] { QTest::mouseClick(f.btncalc, Qt::LeftButton); },
         {entry(0, ann()), entry(1, bob()), entry(2, cid()), entry(3, dan())}},
        {"Поиск by age", [&] { retype(f.edvozr2, QStringLiteral("20")); QTest::mouseClick(f.btnFind, Qt::LeftButton); },
         {entry(1, bob()), entry(3, dan())}},
        {"Поиск by letter", [&] { retype(f.edbukv, QStringLiteral("C")); QTest::mouseClick(f.btnFind, Qt::LeftButton); },
         {entry(2, cid())}},
        {"Поиск by phone", [&] { retype(f.edtel2, QStringLiteral("111")); QTest::mouseClick(f.btnFind, Qt::LeftButton); },
         {entry(0, ann())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.list();
        ASSERT_EQ(f.Memo1->document()->blockCount(), static_cast<int>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(entryAt(static_cast<int>(i)), c.lines[i]) << "line " << i;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntryChange, MessagesTypedLinesAndChangedLinesStandForNothing)
{
    // The start-up warning.
    TForm1& f = openForm();
    ASSERT_EQ(f.Memo1->toPlainText(), QStringLiteral("Файл NoteBook.dat не существует"));
    EXPECT_EQ(entryAt(0), "nothing");

    writeFile(kBookFileName, ann() + bob() + cid());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    // A line typed above the listing: the listed lines keep their entries one line down.
    f.Memo1->setFocus();
    f.Memo1->moveCursor(QTextCursor::Start);
    typeText(f.Memo1, QStringLiteral("заметка"));
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("заметка\n") + kAnnLine + u'\n' + kBobLine + u'\n' + kCidLine);
    EXPECT_EQ(entryAt(0), "nothing");
    EXPECT_EQ(entryAt(1), entry(0, ann()));
    EXPECT_EQ(entryAt(2), entry(1, bob()));
    EXPECT_EQ(entryAt(3), entry(2, cid()));

    // A listed line the user changed, and one split in two, stand for nothing; a line
    // typed after the last one too.
    putCursor(2);
    f.Memo1->moveCursor(QTextCursor::EndOfBlock);
    typeText(f.Memo1, QStringLiteral("1"));
    putCursor(3);
    f.Memo1->moveCursor(QTextCursor::NextWord);
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    f.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    typeText(f.Memo1, kAnnLine);
    ASSERT_EQ(f.Memo1->document()->blockCount(), 6);
    EXPECT_EQ(entryAt(1), entry(0, ann()));
    for (const int changed : {2, 3, 4, 5}) EXPECT_EQ(entryAt(changed), "nothing") << "line " << changed;
    // Changed back, the line is its entry's again.
    putCursor(2);
    f.Memo1->moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClick(f.Memo1, Qt::Key_Backspace);
    EXPECT_EQ(entryAt(2), entry(1, bob()));
}

TEST_F(EntryChange, ALongListingsLaterLinesStandForTheirEntriesAsTheyArrive)
{
    const int entries = static_cast<int>(MemoFeed::kWholeAtOnce) * 3;
    std::string book;
    for (int i = 0; i < entries; ++i) book += recordBytes("N" + std::to_string(i), std::to_string(i), i);
    TForm1& f = openWithBook(book);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(f.Timer1->isActive());
    const int first = f.Memo1->document()->blockCount();
    EXPECT_EQ(entryAt(first - 1), entry(first - 1, book.substr((first - 1) * 80, 80)));
    for (int spins = 0; f.Timer1->isActive() && spins < 100000; ++spins)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(f.Memo1->document()->blockCount(), entries);
    for (const int i : {0, first, first + 1, entries / 2, entries - 1})
        EXPECT_EQ(entryAt(i), entry(i, book.substr(i * 80, 80))) << "line " << i;
}

// A correction or deletion while a long listing is still arriving holds the listing only
// while it asks and writes: the rest of the lines arrive afterwards, each standing for its
// entry where the book now has it.
TEST_F(EntryChange, ALongListingGoesOnAfterACorrectionOrDeletion)
{
    const int entries = 300000;
    const auto record = [](int i) { return recordBytes("N" + std::to_string(i), std::to_string(i), i % 100); };
    const auto lineOf = [](int i, int age) { return QStringLiteral("N%1\tТел: %1\tВозраст: %2").arg(i).arg(age); };
    std::string book;
    book.reserve(static_cast<size_t>(entries) * kRecordSize);
    for (int i = 0; i < entries; ++i) book += record(i);
    const std::string corrected = recordBytes("N0", "0", 55);

    struct Case {
        const char* what;
        bool deleting;
        std::function<Answers::Answer()> answer;
        enum { First, LastShown, AllShown } lines;  // the lines acted on: of those shown yet
        enum { Nothing, Corrected, Removed } done;
        // Through Memo1's menu with the chart open beside the window, which follows the
        // change, else with the key.
        bool withChart = false;
    };
    const Case cases[] = {
        {"a cancelled correction", false,
         [] { return inEntryDialog([](EntryDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }); }, Case::First,
         Case::Nothing},
        {"a correction", false,
         [] {
             return inEntryDialog([](EntryDialog* d) {
                 retype(d->edVozr, QStringLiteral("55"));
                 d->btnSave->click();
             });
         },
         Case::First, Case::Corrected},
        {"a correction through the menu with the chart open", false,
         [] {
             return inEntryDialog([](EntryDialog* d) {
                 retype(d->edVozr, QStringLiteral("55"));
                 d->btnSave->click();
             });
         },
         Case::First, Case::Corrected, true},
        {"a cancelled deletion", true, [] { return pressInBox(QStringLiteral("Отмена")); }, Case::First,
         Case::Nothing},
        {"a deletion", true, [] { return pressInBox(QStringLiteral("Удалить")); }, Case::First, Case::Removed},
        {"a deletion of the last line shown yet", true, [] { return pressInBox(QStringLiteral("Удалить")); },
         Case::LastShown, Case::Removed},
        {"a deletion of every line shown yet", true, [] { return pressInBox(QStringLiteral("Удалить")); },
         Case::AllShown, Case::Removed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = openWithBook(book);
        if (c.withChart) {
            // In front before the listing: its activation, a new command, stops a listing.
            QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitForWindowActive(chart.get()));
        } else {
            // The window active before the listing, so that the key comes while no more
            // lines arrive than the first ones, given at once.
            QApplication::setActiveWindow(&f);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            f.Memo1->setFocus();
        }
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        ASSERT_TRUE(f.Timer1->isActive());
        const int shown = f.Memo1->document()->blockCount();
        // The first and last line acted on.
        const int target = c.lines == Case::First ? 0 : c.lines == Case::LastShown ? shown - 1 : 0;
        const int targetEnd = c.lines == Case::First ? 0 : shown - 1;
        putCursor(target, c.lines == Case::AllShown ? targetEnd : -1);
        f.Memo1->setFocus();
        // What the user sees while the dialog is up: no busy cursor over it.
        bool busyOverDialog = true;
        const Answers::Answer answer = c.answer();
        Answers answers({[&](QWidget* dialog) {
            busyOverDialog = QApplication::overrideCursor() != nullptr;
            answer(dialog);
        }});
        ASSERT_TRUE(f.Timer1->isActive());
        ASSERT_FALSE(line(shown).isValid());
        if (c.withChart)
            useMenu(target, QStringLiteral("Изменить запись…"));
        else if (c.deleting)
            QTest::keyClick(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(f.Memo1, Qt::Key_F2);
        settle(answers);
        EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
        EXPECT_FALSE(busyOverDialog);
        EXPECT_TRUE(f.Timer1->isActive()) << "the listing stopped";
        for (int spins = 0; f.Timer1->isActive() && spins < 100000; ++spins)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(f.ProgressBar1->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // What the book holds now, and so what every line must show and stand for.
        std::vector<int> left;  // the numbers of the entries left, in order
        std::vector<int> ages;
        std::string now;
        for (int i = 0; i < entries; ++i) {
            if (c.done == Case::Removed && i >= target && i <= targetEnd) continue;
            left.push_back(i);
            ages.push_back(i % 100);
            now += record(i);
        }
        if (c.done == Case::Corrected) {
            now.replace(0, kRecordSize, corrected);
            ages[0] = 55;
        }
        EXPECT_TRUE(readFile(kBookFileName) == now) << "the book is not as expected";
        ASSERT_EQ(f.Memo1->document()->blockCount(), static_cast<int>(left.size()));
        QStringList expected;
        for (size_t n = 0; n < left.size(); ++n) expected << lineOf(left[n], ages[n]);
        EXPECT_TRUE(f.Memo1->toPlainText() == expected.join(u'\n')) << "the lines are not as expected";
        const int count = static_cast<int>(left.size());
        for (const int n : {0, 1, target - 1, target, target + 1, shown - 1, shown, count / 2, count - 1}) {
            if (n < 0 || n >= count) continue;
            EXPECT_EQ(entryAt(n), entry(static_cast<uint64_t>(n), now.substr(static_cast<size_t>(n) * kRecordSize,
                                                                             kRecordSize)))
                << "line " << n;
        }
        errors.clear();
    }
}

// A byte that Windows-1251 leaves undefined (0x98) shows as U+FFFD in the dialog; a field
// the user did not change keeps its bytes as they were read, one the user changed is
// converted, and refused with the U+FFFD still in it, as before.
TEST_F(EntryChange, AFieldLeftAsItWasKeepsItsBytesEvenWithAByteTheCodePageLacks)
{
    const std::string name = "\xC8\xE2\x98\xE0\xED";  // "Ив", 0x98, "ан"
    const std::string phone = "55\x98" "5";
    const std::string odd = recordBytes(name, phone, 30);
    TForm1& f = openWithBook(odd + bob());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    putCursor(0);

    // Only the age changed: the 80 bytes are the old ones but for the age.
    QStringList seen;
    Answers aged({inEntryDialog(
        [](EntryDialog* d) {
            retype(d->edVozr, QStringLiteral("31"));
            d->btnSave->click();
            // A dialog that refused its own text is closed, so that the test goes on.
            if (d->isVisible()) d->reject();
        },
        &seen)});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(aged);
    EXPECT_EQ(seen.mid(1), QStringList({QStringLiteral("Ив\uFFFDан"), QStringLiteral("55\uFFFD5"), QStringLiteral("30")}));
    EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
    std::string expected = odd;
    expected.replace(76, 4, ageBytes(31));
    EXPECT_EQ(readFile(kBookFileName), expected + bob());
    EXPECT_EQ(entryAt(0), entry(0, expected));

    // The name changed with the U+FFFD left in it: refused, the dialog stays; a name
    // the code page has is stored, and the phone left as it was keeps its bytes.
    bool stillOpen = false;
    Answers renamed({inEntryDialog([&](EntryDialog* d) {
        d->edFio->setFocus();
        d->edFio->end(false);
        typeText(d->edFio, QStringLiteral("ов"));
        d->btnSave->click();
        stillOpen = d->isVisible();
        retype(d->edFio, QStringLiteral("Иван"));
        d->btnSave->click();
        if (d->isVisible()) d->reject();
    })});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(renamed);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"),
                                                QStringLiteral("Текст «Ив\uFFFDанов» содержит знаки, которых нет в "
                                                               "кодировке Windows-1251.")}}));
    const std::string ivan = recordBytes("\xC8\xE2\xE0\xED", phone, 31);
    EXPECT_EQ(readFile(kBookFileName), ivan + bob());
    EXPECT_EQ(entryAt(0), entry(0, ivan));
    EXPECT_EQ(f.Memo1->document()->firstBlock().text(), QStringLiteral("Иван\tТел: 55\uFFFD5\tВозраст: 31"));
}

TEST_F(EntryChange, TheMenuOffersBothCommandsAfterFindingAndOnlyForListedLines)
{
    TForm1& f = openForm();
    const QStringList warning = useMenu(0);
    ASSERT_GE(warning.size(), 8);
    EXPECT_EQ(warning.mid(0, 5), QStringList({QStringLiteral("Найти…\tCtrl+F"), QStringLiteral("—"),
                                              QStringLiteral("Изменить запись…\tF2 (недоступно)"),
                                              QStringLiteral("Удалить запись\tCtrl+Shift+Del (недоступно)"),
                                              QStringLiteral("—")}));
    // Qt's own entries follow, then the exchange.
    EXPECT_TRUE(warning.contains(QStringLiteral("Выделить всё\tCtrl+A\t"))) << warning.join(u'|').toStdString();
    EXPECT_EQ(warning.mid(warning.size() - 2),
              QStringList({QStringLiteral("Импорт…\tCtrl+I"), QStringLiteral("Экспорт…\tCtrl+E")}));

    writeFile(kBookFileName, ann() + bob() + cid());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    const struct {
        const char* what;
        std::function<void()> prepare;
        int line;
        QStringList expected;
    } cases[] = {
        {"a listed line", [] {}, 1,
         {QStringLiteral("Изменить запись…\tF2"), QStringLiteral("Удалить запись\tCtrl+Shift+Del")}},
        {"two listed lines selected, clicked in the selection", [&] { putCursor(0, 1); }, 1,
         {QStringLiteral("Изменить запись…\tF2 (недоступно)"), QStringLiteral("Удалить запись\tCtrl+Shift+Del")}},
        {"two listed lines selected, clicked outside it", [&] { putCursor(0, 1); }, 2,
         {QStringLiteral("Изменить запись…\tF2"), QStringLiteral("Удалить запись\tCtrl+Shift+Del")}},
        {"a listed line the user changed",
         [&] {
             putCursor(2);
             f.Memo1->moveCursor(QTextCursor::EndOfBlock);
             typeText(f.Memo1, QStringLiteral("!"));
         },
         2,
         {QStringLiteral("Изменить запись…\tF2 (недоступно)"),
          QStringLiteral("Удалить запись\tCtrl+Shift+Del (недоступно)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(useMenu(c.line).mid(2, 2), c.expected);
    }
    // The keys act on the cursor's line again after the menu.
    EXPECT_TRUE(f.actEdit->isEnabled());
    EXPECT_TRUE(f.actDelete->isEnabled());
    EXPECT_EQ(readFile(kBookFileName), ann() + bob() + cid());
}

TEST_F(EntryChange, TheRightClickTakesTheLineUnderTheMouseAlsoWhenItWraps)
{
    // A long name and phone: the first line takes two screen lines of Memo1.
    const std::string wide = recordBytes(std::string(40, 'W') + " Wwwwwwwwww Wwwwwwwww", "+7 912 345 67 89", 33);
    TForm1& f = openWithBook(wide + bob() + cid());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    const QRect first = f.Memo1->cursorRect(QTextCursor(line(0)));
    const QRect second = f.Memo1->cursorRect(QTextCursor(line(1)));
    ASSERT_GE(second.top() - first.top(), 2 * first.height()) << "the first line does not wrap";
    const struct {
        const char* what;
        int y;
        QString line;
    } cases[] = {
        {"the first line's first screen line", first.center().y(), f.Memo1->document()->firstBlock().text()},
        {"the first line's second screen line", first.center().y() + first.height(), f.Memo1->document()->firstBlock().text()},
        {"the second line", second.center().y(), kBobLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoxSeen seen;
        Answers answers({pressInBox(QStringLiteral("Escape"), &seen)});
        useMenuAt({30, c.y}, QStringLiteral("Удалить запись"));
        settle(answers);
        EXPECT_EQ(seen.text, QStringLiteral("Удалить запись «%1»?").arg(c.line));
    }
    EXPECT_EQ(readFile(kBookFileName), wide + bob() + cid());
}

TEST_F(EntryChange, TheMenusEditRewritesTheOneRecordAndTheLineInPlace)
{
    TForm1& f = openWithBook(ann() + bob() + cid());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    QStringList seen;
    QString defaultButton;
    Answers answers({inEntryDialog(
        [&](EntryDialog* d) {
            defaultButton = d->btnSave->isDefault() ? d->btnSave->text() : QString();
            retype(d->edFio, QStringLiteral("Борис"));
            // Pasted, a phone is held to its field as in the main window: compacted.
            d->edTel->selectAll();
            d->edTel->insertPasted(QStringLiteral("+7 912 000-11-22"));
            retype(d->edVozr, QStringLiteral("21"));
            QTest::keyClick(d->edVozr, Qt::Key_Return);
        },
        &seen)});
    useMenu(1, QStringLiteral("Изменить запись…"));
    settle(answers);
    EXPECT_EQ(seen, QStringList({QStringLiteral("Изменение записи"), QStringLiteral("Bob"), QStringLiteral("222"),
                                 QStringLiteral("20")}));
    EXPECT_EQ(defaultButton, QStringLiteral("Сохранить"));
    EXPECT_TRUE(errors.empty());
    // Windows-1251 name, the phone compacted as a pasted or typed phone is held to its field.
    const std::string boris = recordBytes("\xC1\xEE\xF0\xE8\xF1", "+79120001122", 21);
    EXPECT_EQ(readFile(kBookFileName), ann() + boris + cid());
    EXPECT_EQ(f.Memo1->toPlainText(),
              kAnnLine + u'\n' + QStringLiteral("Борис\tТел: +79120001122\tВозраст: 21") + u'\n' + kCidLine);
    EXPECT_EQ(entryAt(1), entry(1, boris));
    // The program's rewriting of the line is no edit of the user's to undo.
    EXPECT_FALSE(f.Memo1->document()->isUndoAvailable());
}

TEST_F(EntryChange, F2EditsTheCursorsEntryAndABadAgeKeepsTheDialogOpen)
{
    TForm1& f = openWithBook(ann() + bob());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    putCursor(0);

    // Escape: nothing written.
    Answers cancelled({inEntryDialog([](EntryDialog* d) { QTest::keyClick(d, Qt::Key_Escape); })});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(cancelled);
    EXPECT_EQ(readFile(kBookFileName), ann() + bob());

    // A bad age is told as "Добавить" tells it; the dialog stays with what was typed.
    bool stillOpen = false;
    Answers corrected({inEntryDialog([&](EntryDialog* d) {
        retype(d->edVozr, QStringLiteral("x"));
        d->btnSave->click();
        stillOpen = d->isVisible() && d->edVozr->text() == QStringLiteral("x");
        retype(d->edVozr, QStringLiteral("11"));
        d->btnSave->click();
    })});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(corrected);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"),
                                                QStringLiteral("'x' is not a valid integer value.")}}));
    // The record is written anew from the fields, as "Добавить" writes one.
    EXPECT_EQ(readFile(kBookFileName), recordBytes("Ann", "111", 11) + bob());
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Ann\tТел: 111\tВозраст: 11\n") + kBobLine);
}

TEST_F(EntryChange, DeletingAsksWithCancelAsDefaultAndRemovesTheRecordAndTheLine)
{
    TForm1& f = openWithBook(ann() + bob() + cid());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    BoxSeen seen;
    // Enter answers the question with its default: nothing is deleted.
    Answers entered({[&](QWidget* dialog) {
        auto* box = dynamic_cast<DeleteConfirmation*>(dialog);
        ASSERT_NE(box, nullptr);
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        seen.defaultButton = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    }});
    useMenu(1, QStringLiteral("Удалить запись"));
    settle(entered);
    EXPECT_EQ(seen.text, QStringLiteral("Удалить запись «%1»?").arg(kBobLine));
    // In the order the desktop's style puts them.
    seen.buttons.sort();
    EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("Отмена"), QStringLiteral("Удалить")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("Отмена"));
    EXPECT_EQ(readFile(kBookFileName), ann() + bob() + cid());

    Answers deleted({pressInBox(QStringLiteral("Удалить"))});
    useMenu(1, QStringLiteral("Удалить запись"));
    settle(deleted);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(readFile(kBookFileName), ann() + cid());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kCidLine);
    // The later entry moved up in the book, and its line says so.
    EXPECT_EQ(entryAt(0), entry(0, ann()));
    EXPECT_EQ(entryAt(1), entry(1, cid()));

    // The last line goes with the line break before it.
    Answers last({pressInBox(QStringLiteral("Удалить"))});
    useMenu(1, QStringLiteral("Удалить запись"));
    settle(last);
    EXPECT_EQ(readFile(kBookFileName), ann());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine);
}

TEST_F(EntryChange, SeveralSelectedLinesGoInOneDeletionAndTheRestKeepTheirEntries)
{
    TForm1& f = openWithBook(ann() + bob() + cid() + dan());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    // A note typed between the lines is no entry, and stays.
    putCursor(2);
    typeText(f.Memo1, QStringLiteral("заметка"));
    QTest::keyClick(f.Memo1, Qt::Key_Return);
    putCursor(0, 2);
    BoxSeen seen;
    Answers answers({pressInBox(QStringLiteral("Удалить"), &seen)});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(answers);
    EXPECT_EQ(seen.text, QStringLiteral("Удалить записей: 2?"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(readFile(kBookFileName), cid() + dan());
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("заметка\n") + kCidLine + u'\n' + kDanLine);
    EXPECT_EQ(entryAt(0), "nothing");
    EXPECT_EQ(entryAt(1), entry(0, cid()));
    EXPECT_EQ(entryAt(2), entry(1, dan()));

    // The moved entries are found at their new places: the last one is corrected there.
    putCursor(2);
    Answers edited({inEntryDialog([](EntryDialog* d) {
        retype(d->edVozr, QStringLiteral("44"));
        d->btnSave->click();
    })});
    pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
    settle(edited);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(readFile(kBookFileName), cid() + recordBytes("Dan", "444", 44));
}

TEST_F(EntryChange, DeletedLinesLeaveNoGapWhereverTheyStand)
{
    const std::vector<std::string> book{ann(), bob(), cid(), dan()};
    const QStringList shown{kAnnLine, kBobLine, kCidLine, kDanLine};
    const struct {
        const char* what;
        int first, last;
    } cases[] = {
        {"the first two", 0, 1}, {"the middle two", 1, 2}, {"the last two", 2, 3}, {"all", 0, 3}, {"the last", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = openWithBook(book[0] + book[1] + book[2] + book[3]);
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        putCursor(c.first, c.last);
        Answers answers({pressInBox(QStringLiteral("Удалить"))});
        pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        settle(answers);
        std::string left;
        QStringList lines;
        for (int i = 0; i < 4; ++i) {
            if (i >= c.first && i <= c.last) continue;
            left += book[i];
            lines << shown[i];
        }
        EXPECT_EQ(readFile(kBookFileName), left);
        EXPECT_EQ(f.Memo1->toPlainText(), lines.join(u'\n'));
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(entryAt(i), entry(static_cast<uint64_t>(i), left.substr(i * 80, 80))) << "line " << i;
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(EntryChange, ShiftDeleteStaysTheTextAreasCut)
{
    TForm1& f = openWithBook(ann() + bob());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    putCursor(1, 1);
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::qWait(20);
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n');
    EXPECT_EQ(QApplication::clipboard()->text(), kBobLine);
    EXPECT_EQ(readFile(kBookFileName), ann() + bob());
}

TEST_F(EntryChange, ABookChangedSinceTheListingIsNeverChangedByPosition)
{
    const struct {
        const char* what;
        std::string behind;  // the book as another program left it
    } cases[] = {
        {"the entry rewritten", ann() + cid() + cid()},
        {"an entry added before it", dan() + ann() + bob() + cid()},
        {"an entry removed before it", bob() + cid()},
        {"the book cut short", ann()},
    };
    for (const auto& c : cases) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (deleting ? ", delete" : ", edit"));
            TForm1& f = openWithBook(ann() + bob() + cid());
            QTest::mouseClick(f.btncalc, Qt::LeftButton);
            const QString shown = f.Memo1->toPlainText();
            writeFile(kBookFileName, c.behind);
            putCursor(1);
            Answers answers({deleting ? pressInBox(QStringLiteral("Удалить")) : inEntryDialog([](EntryDialog* d) {
                retype(d->edFio, QStringLiteral("Robert"));
                d->btnSave->click();
            })});
            if (deleting)
                pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
            else
                pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
            settle(answers);
            EXPECT_EQ(errors, bookChangedError());
            EXPECT_EQ(readFile(kBookFileName), c.behind);
            EXPECT_EQ(f.Memo1->toPlainText(), shown);
            errors.clear();
        }
    }
}

TEST_F(EntryChange, AFailingWriteIsToldAndLeavesTheBookAndTheListing)
{
    // The book on a read-only mount, and the other failures of a write, at each call the
    // change makes to the system in turn, until the change gets through.
    const std::string book = ann() + bob() + cid();
    bool through = false;
    for (int call = 1; call <= 80 && !through; ++call) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE("call " + std::to_string(call) + (deleting ? ", delete" : ", edit"));
            TForm1& f = openWithBook(book);
            QTest::mouseClick(f.btncalc, Qt::LeftButton);
            const QString shown = f.Memo1->toPlainText();
            putCursor(0);
            // The fault is armed as the question or the dialog is answered.
            const Answers::Answer answer = deleting ? Answers::Answer([call](QWidget* dialog) {
                sys::injectFault(static_cast<uint64_t>(call), sys::Fault::Fail, EROFS);
                pressInBox(QStringLiteral("Удалить"))(dialog);
            })
                                                    : inEntryDialog([call](EntryDialog* d) {
                retype(d->edVozr, QStringLiteral("99"));
                sys::injectFault(static_cast<uint64_t>(call), sys::Fault::Fail, EROFS);
                d->btnSave->click();
            });
            Answers answers({answer});
            if (deleting)
                pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
            else
                pressIn(f.Memo1, Qt::Key_F2, Qt::NoModifier);
            settle(answers);
            sys::injectFault(0, sys::Fault::None);
            if (errors.empty()) {
                // The fault came after the change was made, or never: the change is whole.
                EXPECT_EQ(readFile(kBookFileName), deleting ? bob() + cid() : recordBytes("Ann", "111", 99) + bob() + cid());
                through = true;
                continue;
            }
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].text.contains(QStringLiteral("NoteBook.dat"))) << errors[0].text.toStdString();
            EXPECT_TRUE(errors[0].text.contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << errors[0].text.toStdString();
            EXPECT_EQ(readFile(kBookFileName), book);
            EXPECT_EQ(f.Memo1->toPlainText(), shown);
            errors.clear();
        }
    }
    EXPECT_TRUE(through) << "the change never got through";
}

TEST_F(EntryChange, ALockThatDoesNotComeIsToldAndChangesNothing)
{
    using namespace std::chrono;
    const std::string book = ann() + bob();
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "edit");
        TForm1& f = openWithBook(book);
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        const QString shown = f.Memo1->toPlainText();
        putCursor(1);
        LockHolder holder(seconds(30));
        ASSERT_TRUE(holder.locked());
        Answers answers({deleting ? pressInBox(QStringLiteral("Удалить")) : inEntryDialog([](EntryDialog* d) {
            retype(d->edVozr, QStringLiteral("21"));
            d->btnSave->click();
        })});
        const auto start = steady_clock::now();
        pressIn(f.Memo1, deleting ? Qt::Key_Delete : Qt::Key_F2,
                deleting ? Qt::ControlModifier | Qt::ShiftModifier : Qt::NoModifier);
        settle(answers);
        EXPECT_LT(steady_clock::now() - start, seconds(15));  // gave up long before the holder
        EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"),
                                                    QStringLiteral("Файл NoteBook.dat занят другой программой.")}}));
        EXPECT_EQ(readFile(kBookFileName), book);
        EXPECT_EQ(f.Memo1->toPlainText(), shown);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        errors.clear();
    }
}

TEST_F(EntryChange, AnOpenChartFollowsEachChange)
{
    // Ages 10, 20, 70: a third in each of the first, second and last group.
    TForm1& f = openWithBook(ann() + bob() + cid());
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    ASSERT_TRUE(chart->isVisible());
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    const auto percents = [&] {
        return QStringList({chart->Label5->text(), chart->Label6->text(), chart->Label7->text(), chart->Label8->text()});
    };
    EXPECT_EQ(percents(), QStringList({QStringLiteral("33%"), QStringLiteral("33%"), QStringLiteral("0%"), QStringLiteral("33%")}));

    // Through the menu: the chart window stays in front, as it does for a user who
    // right-clicks the main window's text area beside it.
    Answers edited({inEntryDialog([](EntryDialog* d) {
        retype(d->edVozr, QStringLiteral("30"));
        d->btnSave->click();
    })});
    useMenu(2, QStringLiteral("Изменить запись…"));
    settle(edited);
    EXPECT_EQ(percents(), QStringList({QStringLiteral("33%"), QStringLiteral("33%"), QStringLiteral("33%"), QStringLiteral("0%")}));

    Answers deleted({pressInBox(QStringLiteral("Удалить"))});
    useMenu(0, QStringLiteral("Удалить запись"));
    settle(deleted);
    EXPECT_EQ(percents(), QStringList({QStringLiteral("0%"), QStringLiteral("50%"), QStringLiteral("50%"), QStringLiteral("0%")}));
    EXPECT_TRUE(errors.empty());
}

} // namespace
