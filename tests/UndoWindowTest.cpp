// Taking back the main window's changes of the book and making them again: the entries
// at the top of Memo1's context menu that name the change, Ctrl+Z and Ctrl+Shift+Z where
// the focus has no typing of its own to undo, the book byte for byte after each step, the
// listing following (each line standing for its entry), an open chart recomputing, and a
// change whose records changed since refused with the error box.

#include "Bytes.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"
#include "forms/EntryField.h"
#include "ui/EntryDialog.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cstring>
#include <optional>

namespace {

// Bytes after the name's end that its line does not show: put back, the record must be
// the 80 bytes it was, not its line.
std::string ann() { return textField("Ann", 60).replace(10, 3, "zzz") + textField("111", 16) + ageBytes(10); }
std::string bob() { return recordBytes("Bob", "222", 20); }
std::string cid() { return recordBytes("Cid", "333", 70); }
std::string dan() { return recordBytes("Dan", "444", 20); }

const QString kAnnLine = QStringLiteral("Ann\tТел: 111\tВозраст: 10");
const QString kBobLine = QStringLiteral("Bob\tТел: 222\tВозраст: 20");
const QString kCidLine = QStringLiteral("Cid\tТел: 333\tВозраст: 70");
const QString kDanLine = QStringLiteral("Dan\tТел: 444\tВозраст: 20");

NoteRecord recordOf(const std::string& bytes)
{
    NoteRecord record{};
    std::memcpy(&record, bytes.data(), kRecordSize);
    return record;
}

class UndoWindow : public WindowTest {
protected:
    TForm1& openWithBook(const std::string& book)
    {
        writeFile(kBookFileName, book);
        TForm1& f = openForm();
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        return f;
    }

    QTextBlock line(int number) const { return form->Memo1->document()->findBlockByNumber(number); }

    // The place and bytes each line stands for, or "-".
    std::vector<std::string> entries() const
    {
        std::vector<std::string> seen;
        for (QTextBlock block = form->Memo1->document()->firstBlock(); block.isValid(); block = block.next()) {
            const std::optional<ReadRecord> entry = form->entryOf(block);
            seen.push_back(entry ? std::to_string(entry->index) + ":" +
                                       std::string(reinterpret_cast<const char*>(&entry->record), kRecordSize)
                                 : "-");
        }
        return seen;
    }

    static std::string at(uint64_t index, const std::string& bytes) { return std::to_string(index) + ":" + bytes; }

    // Opens Memo1's context menu on the line, reads its entries up to the first of Qt's
    // own, and chooses the entry named (or none).
    // With heard, what a screen reader is told the entries are named.
    QStringList useMenu(int lineNumber, const QString& choose = {}, QStringList* heard = nullptr)
    {
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            if (QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(menu); reader && heard)
                for (int i = 0; i < reader->childCount(); ++i) *heard << reader->child(i)->text(QAccessible::Name);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                seen << (action->isSeparator() ? QStringLiteral("—")
                                               : action->text() + QLatin1Char('\t') + action->shortcut().toString());
                if (!action->isSeparator() && action->text() == choose) chosen = action;
            }
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        const QPoint point = form->Memo1->cursorRect(QTextCursor(line(lineNumber))).center() + QPoint(20, 0);
        QWidget* viewport = form->Memo1->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &click);
        QTest::qWait(10);
        return seen;
    }

    void deleteLine(int lineNumber)
    {
        Answers deleted({pressInBox(QStringLiteral("Удалить"))});
        useMenu(lineNumber, QStringLiteral("Удалить запись"));
        settle(deleted);
    }

    // The window's designed controls, where they stand.
    QList<QRect> places() const
    {
        QList<QRect> rects;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (!w->objectName().startsWith(QLatin1String("qt_")) && w->isVisible()) rects << w->geometry();
        return rects;
    }
};

TEST_F(UndoWindow, TheMenuNamesTheChangeAndTakesADeletionBackWithItsLines)
{
    TForm1& f = openWithBook(ann() + bob() + cid() + dan());
    const QList<QRect> designed = places();
    // Nothing to take back: the menu begins as before.
    EXPECT_EQ(useMenu(0).value(0), QStringLiteral("Найти…\tCtrl+F"));

    deleteLine(1);
    ASSERT_EQ(readFile(kBookFileName), ann() + cid() + dan());
    EXPECT_EQ(useMenu(0).mid(0, 3), QStringList({QStringLiteral("Отменить удаление «Bob»\tCtrl+Z"), QStringLiteral("—"),
                                                 QStringLiteral("Найти…\tCtrl+F")}));
    QStringList heard;
    useMenu(0, QStringLiteral("Отменить удаление «Bob»"), &heard);
    EXPECT_EQ(heard.value(0), QStringLiteral("Отменить удаление «Bob»"));
    EXPECT_EQ(readFile(kBookFileName), ann() + bob() + cid() + dan());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kBobLine + u'\n' + kCidLine + u'\n' + kDanLine);
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, ann()), at(1, bob()), at(2, cid()), at(3, dan())}));

    EXPECT_EQ(useMenu(0).mid(0, 2),
              QStringList({QStringLiteral("Вернуть удаление «Bob»\tCtrl+Shift+Z"), QStringLiteral("—")}));
    useMenu(0, QStringLiteral("Вернуть удаление «Bob»"));
    EXPECT_EQ(readFile(kBookFileName), ann() + cid() + dan());
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, ann()), at(1, cid()), at(2, dan())}));

    // Several lines, the first and the last among them, in one deletion.
    useMenu(0, QStringLiteral("Отменить удаление «Bob»"));
    QTextCursor some(line(2));
    some.setPosition(line(3).position() + line(3).length() - 1, QTextCursor::KeepAnchor);
    f.Memo1->setTextCursor(some);
    Answers two({pressInBox(QStringLiteral("Удалить"))});
    pressIn(f.Memo1, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    settle(two);
    deleteLine(0);
    ASSERT_EQ(readFile(kBookFileName), bob());
    EXPECT_EQ(f.actUndo->text(), QStringLiteral("Отменить удаление «Ann»"));
    pressIn(f.Memo1, Qt::Key_Z);
    EXPECT_EQ(f.actUndo->text(), QStringLiteral("Отменить удаление 2 записей"));
    pressIn(f.Memo1, Qt::Key_Z);
    EXPECT_EQ(readFile(kBookFileName), ann() + bob() + cid() + dan());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kBobLine + u'\n' + kCidLine + u'\n' + kDanLine);
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, ann()), at(1, bob()), at(2, cid()), at(3, dan())}));
    EXPECT_EQ(places(), designed);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UndoWindow, ACorrectionAnAdditionAndAnImportAreTakenBackByteForByte)
{
    TForm1& f = openWithBook(ann() + bob());
    // The correction, which writes the record afresh: taken back, the old 80 bytes come
    // back, the bytes after the name's end too.
    Answers edited({[](QWidget* dialog) {
        auto* d = dynamic_cast<EntryDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        d->edVozr->selectAll();
        typeText(d->edVozr, QStringLiteral("11"));
        d->btnSave->click();
    }});
    useMenu(0, QStringLiteral("Изменить запись…"));
    settle(edited);
    const std::string corrected = recordBytes("Ann", "111", 11);
    ASSERT_EQ(readFile(kBookFileName), corrected + bob());
    EXPECT_EQ(f.actUndo->text(), QStringLiteral("Отменить исправление «Ann»"));
    pressIn(f.Memo1, Qt::Key_Z);
    EXPECT_EQ(readFile(kBookFileName), ann() + bob());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kBobLine);
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, ann()), at(1, bob())}));
    pressIn(f.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(readFile(kBookFileName), corrected + bob());
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, corrected), at(1, bob())}));

    // The addition, taken back from a button, which has no typing of its own.
    typeText(f.edFio, QStringLiteral("Cid"));
    typeText(f.edTel1, QStringLiteral("333"));
    typeText(f.edVozr1, QStringLiteral("70"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    ASSERT_EQ(readFile(kBookFileName), corrected + bob() + cid());
    EXPECT_EQ(f.actUndo->text(), QStringLiteral("Отменить добавление «Cid»"));
    pressIn(f.btnAdd, Qt::Key_Z);
    EXPECT_EQ(readFile(kBookFileName), corrected + bob());
    EXPECT_EQ(f.edFio->text(), QStringLiteral("Cid")) << "the fields are not the book's";

    // The import: its entries go, and the lines of them listed with them.
    writeFile("people.csv", "ФИО,Телефон,Возраст\nDan,444,20\nCid,333,70\n");
    Answers imported{pressInBox(QStringLiteral("Добавить"))};
    guarded([&] { f.importFiles({QStringLiteral("people.csv")}); })();
    settle(imported);
    ASSERT_EQ(readFile(kBookFileName), corrected + bob() + dan() + cid());
    EXPECT_EQ(f.Memo1->document()->blockCount(), 4);
    EXPECT_EQ(f.actUndo->text(), QStringLiteral("Отменить импорт 2 записей"));
    pressIn(f.Memo1, Qt::Key_Z);
    EXPECT_EQ(readFile(kBookFileName), corrected + bob());
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, corrected), at(1, bob())}));
    EXPECT_EQ(f.actRedo->text(), QStringLiteral("Вернуть импорт 2 записей"));
    pressIn(f.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(readFile(kBookFileName), corrected + bob() + dan() + cid());
    EXPECT_TRUE(errors.empty());
}

TEST_F(UndoWindow, AFieldOrTheTextAreaWithTypingOfItsOwnKeepsCtrlZ)
{
    TForm1& f = openWithBook(ann() + bob());
    deleteLine(0);
    ASSERT_EQ(readFile(kBookFileName), bob());
    for (QWidget* field : std::initializer_list<QWidget*>{f.edFio, f.edtel2, f.Memo1}) {
        SCOPED_TRACE(field->accessibleName().toStdString());
        field->setFocus();
        if (field == f.Memo1) f.Memo1->moveCursor(QTextCursor::End);
        typeText(field, QStringLiteral("7"));
        pressIn(field, Qt::Key_Z);
        EXPECT_EQ(readFile(kBookFileName), bob()) << "the typing was to be taken back, not the deletion";
        EXPECT_TRUE(f.actUndo->isEnabled());
    }
    EXPECT_EQ(f.edFio->text(), QString());
    EXPECT_EQ(f.Memo1->toPlainText(), kBobLine);
    // Nothing of its own left to take back: the key goes to the book.
    pressIn(f.edFio, Qt::Key_Z);
    EXPECT_EQ(readFile(kBookFileName), ann() + bob());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kBobLine);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UndoWindow, AChangeWhoseEntriesChangedSinceIsRefusedAndOtherEntriesDoNotStandInTheWay)
{
    TForm1& f = openWithBook(ann() + bob() + cid() + dan());
    deleteLine(2);
    ASSERT_EQ(readFile(kBookFileName), ann() + bob() + dan());
    // Another program corrects an entry away from the place and adds one at the end: the
    // deletion still goes back, at its place.
    replaceRecord({0, recordOf(ann())}, recordOf(recordBytes("Ann", "999", 10)));
    appendRecord(recordOf(recordBytes("Eve", "555", 30)));
    pressIn(f.Memo1, Qt::Key_Z);
    EXPECT_TRUE(errors.empty());
    const std::string synced = recordBytes("Ann", "999", 10) + bob() + cid() + dan() + recordBytes("Eve", "555", 30);
    EXPECT_EQ(readFile(kBookFileName), synced);

    // The entry beside its place is corrected elsewhere: made again, the deletion would
    // rely on nothing it knew; it is refused with nothing written, and stays to retry.
    pressIn(f.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    const std::string deleted = readFile(kBookFileName);
    replaceRecord({1, recordOf(bob())}, recordOf(recordBytes("Bob", "000", 20)));
    const std::string changed = readFile(kBookFileName);
    pressIn(f.Memo1, Qt::Key_Z);
    EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"),
                                                QString::fromUtf8(kBookChangedSinceListing)}}));
    EXPECT_EQ(readFile(kBookFileName), changed);
    EXPECT_NE(changed, deleted);
    EXPECT_EQ(f.actUndo->text(), QStringLiteral("Отменить удаление «Cid»"));
}

TEST_F(UndoWindow, AnOpenChartFollowsATakingBack)
{
    TForm1& f = openWithBook(ann() + bob() + cid());
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    ASSERT_TRUE(chart->isVisible());
    const auto percents = [&] {
        return QStringList({chart->Label5->text(), chart->Label6->text(), chart->Label7->text(), chart->Label8->text()});
    };
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    deleteLine(2);
    EXPECT_EQ(percents(), QStringList({QStringLiteral("50%"), QStringLiteral("50%"), QStringLiteral("0%"), QStringLiteral("0%")}));
    useMenu(0, QStringLiteral("Отменить удаление «Cid»"));
    EXPECT_EQ(percents(), QStringList({QStringLiteral("33%"), QStringLiteral("33%"), QStringLiteral("0%"), QStringLiteral("33%")}));
    EXPECT_TRUE(errors.empty());
}

} // namespace

// A deletion taken back after the book was listed again, without the entry: the whole
// book's listing shows it again all the same, where it stands. A listing of part of the
// book (a search) is left as it is: whether the entry belongs in it is the search's to say.
TEST_F(UndoWindow, AnEntryTakenBackAfterTheBookWasListedAgainIsListed)
{
    TForm1& f = openWithBook(ann() + bob() + cid() + dan());
    deleteLine(1);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kCidLine + u'\n' + kDanLine);
    f.actUndo->trigger();
    EXPECT_EQ(readFile(kBookFileName), ann() + bob() + cid() + dan());
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kBobLine + u'\n' + kCidLine + u'\n' + kDanLine);
    EXPECT_EQ(entries(), std::vector<std::string>({at(0, ann()), at(1, bob()), at(2, cid()), at(3, dan())}));

    // Made again, the book listed again, and taken back once more.
    f.actRedo->trigger();
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kCidLine + u'\n' + kDanLine);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    f.actUndo->trigger();
    EXPECT_EQ(f.Memo1->toPlainText(), kAnnLine + u'\n' + kBobLine + u'\n' + kCidLine + u'\n' + kDanLine);
    EXPECT_TRUE(errors.empty());
}
