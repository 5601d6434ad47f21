// Text brought into the main window's entry fields from elsewhere (the paste keys, the
// context menu, the mouse selection, a drop, an assistive tool) is held to one rule: a
// line copied with its end is taken without it, a phone too long is taken compacted when
// that fits, and anything else the field cannot hold whole is refused with a tooltip,
// never cut.

#include "Bytes.h"
#include "WindowTest.h"
#include "notebook/Search.h"
#include "store/NoteFile.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolTip>
#include <QUrl>

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

// The clipboard is filled before the key goes out, because the field reads it while it handles the
// key. A plain setFocus() carries no Tab reason, so QLineEdit does not select its text, and the
// paste lands at the cursor beside what was typed instead of over it.
void pasteKeys(QLineEdit* field, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    clipboard()->setText(text);
    field->setFocus();
    QTest::keyClick(field, key, modifiers);
}

void pasteWithCtrlV(QLineEdit* field, const QString& text)
{
    pasteKeys(field, Qt::Key_V, Qt::ControlModifier, text);
}

// Qt's other key for paste on Windows and Linux; it has to meet the same rule as Ctrl+V.
void pasteWithShiftInsert(QLineEdit* field, const QString& text)
{
    pasteKeys(field, Qt::Key_Insert, Qt::ShiftModifier, text);
}

// Right-clicks the field and clicks the menu's paste entry.
void pasteFromContextMenu(QLineEdit* field, const QString& text)
{
    clipboard()->setText(text);
    field->setFocus();
    const QPoint at(5, field->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    // The menu has to be open but not running a loop of its own when this returns, or the lines
    // below would not be reached to click in it.
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A fatal assertion leaves this helper alone, not the test: the caller goes on to compare the
    // field, which then fails as well.
    ASSERT_NE(menu, nullptr);
    // Looked up by object name, so the language of the menu's captions does not matter.
    auto* paste = menu->findChild<QAction*>(QStringLiteral("paste"));
    ASSERT_NE(paste, nullptr);
    // A real click on the entry's rectangle, so that the menu triggers the action and closes as it
    // does for a user.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
}

// Where a drop or a middle click puts the text: after the field's own.
QPoint afterTheText(QLineEdit* field)
{
    // Four pixels from the right edge at half height. QLineEdit puts a point beyond its text at
    // the text's end, so this holds as long as the text is shorter than the field is wide.
    return {field->width() - 4, field->height() / 2};
}

void pasteWithMiddleButton(QLineEdit* field, const QString& text)
{
    // The mouse selection is a buffer apart from the clipboard that Ctrl+V reads; without the mode
    // argument the middle click would find nothing new.
    clipboard()->setText(text, QClipboard::Selection);
    QTest::mouseClick(field, Qt::MiddleButton, {}, afterTheText(field));
}

// Whether the field took the drag as it entered, and the drop.
struct Taken {
    // Both start out false, since a drag or drop event is ignored until a handler accepts it. A
    // parent may be the one that accepts, so true alone does not prove that the field did.
    bool drag, drop;
};

Taken drop(QLineEdit* field, const QMimeData& data)
{
    // The enter has to come first: Qt offers it to the field and then to its parents, and hands
    // the later drop to whichever widget accepted it.
    QDragEnterEvent enter(afterTheText(field), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QDropEvent event(afterTheText(field), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &event);
    return {enter.isAccepted(), event.isAccepted()};
}

void dropText(QLineEdit* field, const QString& text)
{
    // The events keep a pointer to this data, so it has to live until drop() has sent both of
    // them.
    QMimeData data;
    data.setText(text);
    drop(field, data);
}

// As a screen reader or voice control puts text in (AT-SPI's insertText).
void insertAssistively(QLineEdit* field, const QString& text)
{
    // Goes in at the cursor through the accessibility interface, with no key, clipboard or focus
    // involved, so a check tied to the paste keys would miss it.
    QAccessible::queryAccessibleInterface(field)->editableTextInterface()->insertText(field->cursorPosition(), text);
}

// One way of bringing text in. The helpers share a signature so that a plain function pointer can
// name each, and checkWay() can run them all through one table.
struct Way {
    const char* what;
    void (*bring)(QLineEdit* field, const QString& text);
};

// Whatever tooltip an earlier case left is closed at once (QToolTip::hideText takes a while).
void closeTooltips()
{
    // Qt's tooltip is a top-level label found by this object name. Closing it directly takes
    // effect at once, so a tooltip seen afterwards belongs to the paste under test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label")) widget->close();
    ASSERT_FALSE(QToolTip::isVisible());
}

// The field's text and the tooltip at it after a paste.
void expectOutcome(QLineEdit* field, const QString& shown, const QString& tip)
{
    // Compared as UTF-8 std::string, so that a failure prints the Russian text readably.
    EXPECT_EQ(field->text().toStdString(), shown.toStdString());
    if (tip.isEmpty()) {
        // An empty tip is a demand too: text taken as it stands must not raise a tooltip.
        EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    } else {
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdString(), tip.toStdString());
    }
}

const QString kCompactedLong = QStringLiteral(
    "Телефон вставлен без пробелов, дефисов, точек, косых черт и скобок: иначе он длиннее 15 знаков.");
const QString kTwoLines = QStringLiteral("Не вставлено: в тексте несколько строк, а в поле помещается одна.");

// The number is the length the whole field would have after compacting, typed text included. "+7
// (495) 123-45-67 доб. 5" compacts to "+74951234567доб5", 16 characters, and to 17 behind a typed
// "8".
QString phoneTooLong(int wouldBe)
{
    return QStringLiteral("Не вставлено: телефон длиннее 15 знаков даже без пробелов, дефисов, точек, "
                          "косых черт и скобок (вышло бы %1).")
        .arg(wouldBe);
}

struct Case {
    const char* what;
    // A pointer to the form's member, not to a widget, because the form is opened anew for each
    // case and the field is looked up on it then.
    QLineEdit* TForm1::*field;
    QString typed;  // in the field before the paste
    QString pasted;
    QString shown;  // the field's text after it
    QString tip;    // the tooltip at the field; empty for none
};

class PasteRules : public WindowTest {
protected:
    // The cases every way of bringing text into a field is held to.
    void checkWay(const Way& way)
    {
        // The first phone has 17 characters and compacts to 11. The refused cases start with typed
        // text, which has to stay untouched: "8" and "Ив" are still there afterwards.
        const Case cases[] = {
            {"a phone too long is compacted", &TForm1::edTel1, "", "8 (912) 345-67-89", "89123456789",
             kCompactedLong},
            {"a phone too long even compacted is refused", &TForm1::edTel1, "8", "+7 (495) 123-45-67 доб. 5", "8",
             phoneTooLong(17)},
            {"a name copied with its line end", &TForm1::edFio, "", "Иванов Иван\r\n", "Иванов Иван", ""},
            {"two lines are refused", &TForm1::edFio, "Ив", "анов\nИван", "Ив", kTwoLines},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ": " + c.what);
            // Opened for each case, since the table counts on empty fields: the phone left by the
            // first case would otherwise add to the length in the second.
            TForm1& f = openForm();
            QLineEdit* field = f.*c.field;
            typeText(field, c.typed);
            // After the typing and just before the paste, so that no tooltip from earlier is taken
            // for the paste's own.
            closeTooltips();
            way.bring(field, c.pasted);
            expectOutcome(field, c.shown, c.tip);
        }
    }
};

TEST_F(PasteRules, EveryWayIntoAFieldFollowsTheRule)
{
    // The middle button is missing here because it depends on the platform; it has a test of its
    // own that can be skipped.
    const Way ways[] = {
        {"Ctrl+V", pasteWithCtrlV},
        {"Shift+Insert", pasteWithShiftInsert},
        {"the context menu", pasteFromContextMenu},
        {"a drop", dropText},
        {"an assistive tool", insertAssistively},
    };
    for (const Way& way : ways) checkWay(way);
}

TEST_F(PasteRules, TheMouseSelectionFollowsTheRuleToo)
{
    // Without a selection buffer the middle click has nothing to paste, so the test reports itself
    // skipped instead of failing.
    if (!clipboard()->supportsSelection()) GTEST_SKIP() << "no mouse selection on this platform";
    checkWay({"the middle button", pasteWithMiddleButton});
}

TEST_F(PasteRules, EachFieldTakesWhatItCanHoldWholeAndRefusesTheRest)
{
    // The longest name the field takes; the cases add one more character, a space between 30 and
    // 29, or a line end to probe both sides of the limit.
    const QString name59(59, QChar(u'Ж'));
    // The limit applies to the field as it would become, and compacting touches the pasted part
    // alone: typed "8 (912) " has 8 characters, "345-67-89 " shrinks to 7, and the 15 together
    // just fit. The phone with U+2011 dashes is 15 long and would fit, but is compacted because
    // Windows-1251 lacks the dash, so its tooltip gives another reason. A name is refused where a
    // phone would be compacted.
    const Case cases[] = {
        {"a phone that fits is taken as written", &TForm1::edTel1, "", "(812) 555-01-02", "(812) 555-01-02", ""},
        {"a phone too long is compacted", &TForm1::edTel1, "", "8 (912) 345-67-89", "89123456789", kCompactedLong},
        {"dashes the code page lacks are compacted away", &TForm1::edTel1, "", "8\u2011912\u2011345\u201167\u201189",
         "89123456789",
         "Телефон вставлен без пробелов, дефисов, точек, косых черт и скобок: иначе в нём знаки не из кодировки "
         "Windows-1251."},
        {"only the pasted part is compacted", &TForm1::edTel1, "8 (912) ", "345-67-89 ", "8 (912) 3456789",
         kCompactedLong},
        {"a phone too long even compacted is refused", &TForm1::edTel1, "", "+7 (495) 123-45-67 доб. 5", "",
         phoneTooLong(16)},
        {"a character the code page lacks stays in a compacted phone", &TForm1::edTel1, "", "☎ 8 (912) 345-67-89",
         "", "Не вставлено: знака «☎» (U+260E) нет в кодировке Windows-1251, книжка не может его сохранить."},
        {"the search phone is compacted too", &TForm1::edtel2, "", "8 (912) 345-67-89", "89123456789",
         kCompactedLong},
        {"a name of 59 is taken", &TForm1::edFio, "", name59, name59, ""},
        {"a name of 60 is refused, not cut", &TForm1::edFio, "", QString(60, QChar(u'Ж')), "",
         "Не вставлено: в поле помещается не больше 59 знаков, а вышло бы 60."},
        {"a name is never compacted", &TForm1::edFio, "", QString(30, QChar(u'Ж')) + " " + QString(29, QChar(u'Ж')),
         "", "Не вставлено: в поле помещается не больше 59 знаков, а вышло бы 60."},
        {"the line end is dropped before the length counts", &TForm1::edFio, "", name59 + "\n", name59, ""},
        {"a line break inside is refused", &TForm1::edFio, "", "Иванов\nИван", "", kTwoLines},
        {"also with a line end after it", &TForm1::edFio, "", "Иванов\r\nИван\r\n", "", kTwoLines},
        {"a tab inside is refused", &TForm1::edFio, "", "Иванов\tИван", "", "Не вставлено: в тексте знак табуляции."},
        {"another control character is refused", &TForm1::edFio, "", "Иванов\x01", "",
         "Не вставлено: в тексте управляющий знак U+0001."},
        {"a character the code page lacks is refused", &TForm1::edFio, "", "Анна 😀", "",
         "Не вставлено: знака «😀» (U+1F600) нет в кодировке Windows-1251, книжка не может его сохранить."},
        {"nothing but a line end changes nothing", &TForm1::edFio, "Ив", "\n", "Ив", ""},
        {"an age with its line end", &TForm1::edVozr1, "", "35\n", "35", ""},
        {"an age too long is refused, not cut", &TForm1::edVozr1, "", "1234", "",
         "Не вставлено: в поле помещается не больше 3 знаков, а вышло бы 4."},
        {"the typed characters count", &TForm1::edVozr1, "1", "234", "1",
         "Не вставлено: в поле помещается не больше 3 знаков, а вышло бы 4."},
        {"a word in the letter field is refused, not cut", &TForm1::edbukv, "", "Жук", "",
         "Не вставлено: в поле помещается не больше 1 знака, а вышло бы 3."},
        {"a letter with its line end", &TForm1::edbukv, "", "Ж\n", "Ж", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = openForm();
        QLineEdit* field = f.*c.field;
        typeText(field, c.typed);
        closeTooltips();
        pasteWithCtrlV(field, c.pasted);
        expectOutcome(field, c.shown, c.tip);
    }
    // Refusals are told by tooltip alone, so the whole table must leave no error recorded.
    EXPECT_TRUE(errors.empty());
}

TEST_F(PasteRules, WhatIsPastedIsStoredAsTheFieldsShowIt)
{
    // "Иванов Иван" in Windows-1251.
    const std::string ivanov = "\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED";
    struct Stored {
        const char* what;
        QString name, phone;
        std::string record;
    };
    // A line end and the blanks around it must not reach the record. The last phone is exactly 15
    // characters once its line end is gone, so it keeps its spaces and dashes.
    const Stored cases[] = {
        {"a line feed after the name", "Иванов Иван\n", "", recordBytes(ivanov, "", 7)},
        {"CR LF after the name", "Иванов Иван\r\n", "", recordBytes(ivanov, "", 7)},
        {"blanks about the line feed", "Иванов Иван \n ", "", recordBytes(ivanov, "", 7)},
        {"a phone too long", "Иванов Иван", "8 (912) 345-67-89", recordBytes(ivanov, "89123456789", 7)},
        {"a phone of 15 with its line end", "", "8 912 345-67-89\n", recordBytes("", "8 912 345-67-89", 7)},
    };
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.what);
        // With the old book removed, the file after the click must equal this one record and
        // nothing else.
        std::filesystem::remove(kBookFileName);
        TForm1& f = openForm();
        pasteWithCtrlV(f.edFio, c.name);
        pasteWithCtrlV(f.edTel1, c.phone);
        // The age that recordBytes() was given above; the add button stores all three fields
        // together.
        typeText(f.edVozr1, QStringLiteral("7"));
        QTest::mouseClick(f.btnAdd, Qt::LeftButton);
        EXPECT_EQ(readFile(kBookFileName), c.record);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(PasteRules, CtrlZTakesBackThePasteAlone)
{
    struct Undo {
        const char* what;
        QLineEdit* TForm1::*field;
        // Brings the field to its state before the paste. Lambdas without captures convert to this
        // plain pointer.
        void (*before)(QLineEdit* field);
        QString pasted;
        QString afterPaste, afterUndo;
    };
    const auto ctrl = [](QLineEdit* field, Qt::Key key) { QTest::keyClick(field, key, Qt::ControlModifier); };
    // Each paste has to be one undo step. Replacing the selected "Иванов" is undone back to
    // "Иванов", not to an empty field; after a separate Delete, undo gives the empty field and not
    // the deleted name.
    const Undo cases[] = {
        {"after typing", &TForm1::edFio, [](QLineEdit* field) { typeText(field, QStringLiteral("Ив")); }, "анов",
         "Иванов", "Ив"},
        {"in place of a selection", &TForm1::edFio,
         [](QLineEdit* field) {
             typeText(field, QStringLiteral("Иванов"));
             field->selectAll();
         },
         "Петров\n", "Петров", "Иванов"},
        {"into a field emptied by deleting its selection", &TForm1::edFio,
         [](QLineEdit* field) {
             typeText(field, QStringLiteral("Иванов"));
             field->selectAll();
             QTest::keyClick(field, Qt::Key_Delete);
         },
         "Петров", "Петров", ""},
        {"a compacted phone", &TForm1::edTel1, [](QLineEdit* field) { typeText(field, QStringLiteral("8")); },
         " (912) 345-67-89", "89123456789", "8"},
    };
    for (const Undo& c : cases) {
        SCOPED_TRACE(c.what);
        TForm1& f = openForm();
        QLineEdit* field = f.*c.field;
        c.before(field);
        pasteWithCtrlV(field, c.pasted);
        // Fatal, because undoing a paste that went wrong would say nothing about undo.
        ASSERT_EQ(field->text(), c.afterPaste);
        ctrl(field, Qt::Key_Z);
        EXPECT_EQ(field->text(), c.afterUndo);
    }

    // Typing after a paste is a step of its own too.
    TForm1& f = openForm();
    pasteWithCtrlV(f.edFio, QStringLiteral("Иван"));
    typeText(f.edFio, QStringLiteral("ов"));
    // The first undo takes back the typed "ов" and leaves "Иван"; the second takes back the paste.
    ctrl(f.edFio, Qt::Key_Z);
    EXPECT_EQ(f.edFio->text(), QStringLiteral("Иван"));
    ctrl(f.edFio, Qt::Key_Z);
    EXPECT_EQ(f.edFio->text(), QString());
}

TEST_F(PasteRules, APasteInASearchFieldChoosesTheCriterionOnlyWhenTaken)
{
    TForm1& f = openForm();
    // Typing an age makes age the criterion, which gives the refused paste below something to
    // disturb.
    typeText(f.edvozr2, QStringLiteral("3"));
    // Still 16 characters when compacted, so it is refused, and neither the criterion nor the
    // typed age may change.
    pasteWithCtrlV(f.edtel2, QStringLiteral("+7 (495) 123-45-67 доб. 5"));
    EXPECT_EQ(f.findMode, kFindAge);
    EXPECT_EQ(f.edvozr2->text(), QStringLiteral("3"));
    // This one fits as 11 digits. Once taken, it switches the criterion to the phone and empties
    // the age field.
    pasteWithCtrlV(f.edtel2, QStringLiteral("8 (912) 345-67-89"));
    EXPECT_EQ(f.findMode, kFindPhone);
    EXPECT_EQ(f.edvozr2->text(), QString());
    EXPECT_EQ(f.edtel2->text(), QStringLiteral("89123456789"));
}

// Files dragged onto the window are the window's to take, though they carry their names
// as text too: a field neither takes the drag nor the drop.
TEST_F(PasteRules, AFieldLeavesADropOfFilesAlone)
{
    TForm1& f = openForm();
    QMimeData files;
    // Links and text together: the links are what must make the field stand aside, since the text
    // alone would be acceptable to it.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/contacts.csv"))});
    files.setText(QStringLiteral("/tmp/contacts.csv"));
    // The window takes it, as an import; the field does not take the name as text.
    drop(f.edFio, files);
    EXPECT_EQ(f.edFio->text(), QString());
    // Lets the event loop run, so that work put off until after the drop is done before the errors
    // are read.
    QTest::qWait(10);
    // Fatal, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("/tmp/contacts.csv"))) << errors[0].text.toStdString();

    // The same name alone is text, which the field takes.
    QMimeData text;
    text.setText(QStringLiteral("/tmp/contacts.csv"));
    // With no links beside it the same string is ordinary text, so the presence of links decides,
    // not what the text looks like.
    EXPECT_TRUE(drop(f.edFio, text).drop);
    EXPECT_EQ(f.edFio->text(), QStringLiteral("/tmp/contacts.csv"));
}

} // namespace
