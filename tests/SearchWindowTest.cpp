/*
 * Drives the search fields of the main window by keys, mouse and accessible interface, then checks
 * findMode, the three fields and the listing in Memo1. The rule behind most tests is that a user's
 * edit of edvozr2, edbukv or edtel2 sets findMode and empties the other two, while text put in by
 * the program does neither. Each test opens the form on a book of three records that the fixture
 * has written, and errors collects what the program would have shown in a message box.
 */
#include "Bytes.h"
#include "WindowTest.h"
#include "notebook/Search.h"
#include "store/NoteFile.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

class SearchWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Two records of age 30 stand around one of 31, so a search by age has to pass over the
        // middle one. That one has no name and is what an empty letter finds; the last phone
        // begins with a blank that the listing must keep.
        writeFile(kBookFileName, recordBytes("\xC0\xED\xED\xE0", "111", 30) +  // Анна
                                     recordBytes("", "222", 31) +
                                     recordBytes("\xC1\xEE\xF0\xE8\xF1", " 333", 30));  // Борис
    }
};

TEST_F(SearchWindow, EditingAFieldChoosesItsCriterionAndEmptiesTheOthers)
{
    TForm1& f = openForm();
    EXPECT_EQ(f.findMode, kFindNone);
    EXPECT_FALSE(f.btnFind->isEnabled());

    typeText(f.edbukv, QStringLiteral("А"));
    EXPECT_EQ(f.findMode, kFindLetter);
    EXPECT_TRUE(f.btnFind->isEnabled());

    // The letter typed above has to vanish here, while the field being typed in keeps its own
    // text.
    typeText(f.edvozr2, QStringLiteral("2"));
    EXPECT_EQ(f.findMode, kFindAge);
    EXPECT_EQ(f.edvozr2->text(), QStringLiteral("2"));
    EXPECT_EQ(f.edbukv->text(), QString());

    typeText(f.edtel2, QStringLiteral("1"));
    EXPECT_EQ(f.findMode, kFindPhone);
    EXPECT_EQ(f.edvozr2->text(), QString());
    EXPECT_EQ(f.edtel2->text(), QStringLiteral("1"));

    // A refused character changes nothing, so it chooses nothing.
    typeText(f.edbukv, QStringLiteral("中"));
    EXPECT_EQ(f.findMode, kFindPhone);
    EXPECT_EQ(f.edtel2->text(), QStringLiteral("1"));
}

TEST_F(SearchWindow, EditingAFieldEmptiesBothOthersWhateverTheyHeld)
{
    TForm1& f = openForm();
    const struct {
        QLineEdit* edited;
        QString typed;
        int mode;
    } cases[] = {
        {f.edvozr2, QStringLiteral("3"), kFindAge},
        {f.edbukv, QStringLiteral("Б"), kFindLetter},
        {f.edtel2, QStringLiteral("1"), kFindPhone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        for (QLineEdit* field : {f.edvozr2, f.edbukv, f.edtel2}) {
            // Holds back the field's signals while the test fills it, so that all three fields
            // hold text at once before the edit. It ends with each pass of the loop, so the typing
            // below is noticed again.
            const QSignalBlocker notAnEdit(field);
            field->setText(field == f.edbukv ? QStringLiteral("А") : QStringLiteral("30"));
        }
        // Without this the age field would end up with its old "30" beside the typed "3", and the
        // comparison with c.typed would fail.
        c.edited->clear();
        typeText(c.edited, c.typed);
        EXPECT_EQ(f.findMode, c.mode);
        for (QLineEdit* field : {f.edvozr2, f.edbukv, f.edtel2})
            EXPECT_EQ(field->text(), field == c.edited ? c.typed : QString()) << field->accessibleName().toStdString();
    }
}

TEST_F(SearchWindow, DeletingTheOnlyLetterStillChoosesTheLetterAndFindsEmptyNames)
{
    TForm1& f = openForm();
    typeText(f.edbukv, QStringLiteral("Б"));
    typeText(f.edvozr2, QStringLiteral("3"));
    f.edbukv->setText(QStringLiteral("Б"));  // put back without an edit
    EXPECT_EQ(f.findMode, kFindAge);
    // Places the cursor behind the letter, so that Backspace has something to delete.
    QTest::keyClick(f.edbukv, Qt::Key_End);
    QTest::keyClick(f.edbukv, Qt::Key_Backspace);
    // An edit that leaves the field empty still chooses its criterion. The search then runs with
    // an empty letter, which matches the record without a name, and its line starts with the tab
    // that follows the name.
    EXPECT_EQ(f.findMode, kFindLetter);
    EXPECT_EQ(f.edvozr2->text(), QString());
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("\tТел: 222\tВозраст: 31"));
}

// How a screen reader or voice control changes a field: AT-SPI's setTextContents, insertText
// and deleteText reach the field through its accessible interface, not as keys.
struct AssistiveChange {
    // Goes into the trace of a failed check, to tell the ways of changing a field apart.
    const char* how;
    void (*apply)(QAccessibleInterface* field, const QString& text);
};

// The first entry must stay the one that replaces the whole text, because a later test picks it by
// index 0.
const AssistiveChange assistiveChanges[] = {
    {"replaces the whole text",
     [](QAccessibleInterface* field, const QString& text) {
         // The character count as end offset makes the range cover the whole text; in an empty
         // field the range is 0 to 0 and the call only inserts.
         field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(), text);
     }},
    {"inserts at the start", [](QAccessibleInterface* field, const QString& text) {
         // Leaves exactly the given text only if the field was empty before, as it is wherever the
         // tests use this entry.
         field->editableTextInterface()->insertText(0, text);
     }},
    {"sets the value", [](QAccessibleInterface* field, const QString& text) {
         field->setText(QAccessible::Value, text);
     }},
};

void changeAssistively(const AssistiveChange& change, QLineEdit* field, const QString& text)
{
    // Qt keeps ownership of the interface it returns, so nothing is released here.
    change.apply(QAccessible::queryAccessibleInterface(field), text);
}

TEST_F(SearchWindow, TextFromAnAssistiveToolChoosesTheCriterionAsTypingDoes)
{
    struct Field {
        // A pointer to member lets the table name a field before there is a form; f.*edit applies
        // it to the form of the current pass.
        QLineEdit* TForm1::*edit;
        int mode;
        const char* text;
    };
    const Field fields[] = {
        {&TForm1::edvozr2, kFindAge, "30"},
        {&TForm1::edbukv, kFindLetter, "Б"},
        {&TForm1::edtel2, kFindPhone, "111"},
    };
    for (const AssistiveChange& change : assistiveChanges)
        for (const Field& chosen : fields) {
            SCOPED_TRACE(std::string(change.how) + ", field of mode " + std::to_string(chosen.mode));
            TForm1& f = openForm();
            // The other two fields hold text: one typed, the criterion so far, and one put
            // in by the program, no edit.
            bool typed = false;
            for (const Field& other : fields) {
                if (other.edit == chosen.edit) continue;
                // The typed field has to come first, since typing empties the others and would
                // wipe out text set before it. With edbukv chosen, edvozr2 is typed as "30" and
                // edtel2 is then set to "111" without changing the criterion.
                if (typed) {
                    (f.*other.edit)->setText(QString::fromUtf8(other.text));
                } else {
                    typeText(f.*other.edit, QString::fromUtf8(other.text));
                    typed = true;
                }
            }
            // If the chosen criterion were already the current one, the check after the change
            // would prove nothing.
            ASSERT_NE(f.findMode, chosen.mode);

            changeAssistively(change, f.*chosen.edit, QString::fromUtf8(chosen.text));
            EXPECT_EQ(f.findMode, chosen.mode);
            EXPECT_TRUE(f.btnFind->isEnabled());
            for (const Field& other : fields)
                EXPECT_EQ((f.*other.edit)->text(),
                          other.edit == chosen.edit ? QString::fromUtf8(chosen.text) : QString());
        }
}

TEST_F(SearchWindow, AnAssistiveToolFindsLikeTheKeyboardAndIsHeldToTheSameLimits)
{
    TForm1& f = openForm();
    EXPECT_FALSE(f.btnFind->isEnabled());
    changeAssistively(assistiveChanges[0], f.edtel2, QStringLiteral("111"));
    // The button was disabled when the form opened and a disabled button ignores clicks, so the
    // listing below also shows that the accessible change enabled it.
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Анна\tТел: 111\tВозраст: 30"));

    // What the book cannot store is refused as it is when typed: the field keeps its text
    // and the criterion stays.
    for (const AssistiveChange& change : assistiveChanges) {
        SCOPED_TRACE(change.how);
        changeAssistively(change, f.edbukv, QStringLiteral("中"));
        // The field is empty here because the change to the phone field emptied it, so keeping its
        // text means staying empty.
        EXPECT_EQ(f.edbukv->text(), QString());
        EXPECT_EQ(f.edtel2->text(), QStringLiteral("111"));
        EXPECT_EQ(f.findMode, kFindPhone);
    }

    // Deleting the only letter is an edit too, as Backspace is.
    typeText(f.edbukv, QStringLiteral("Б"));
    typeText(f.edvozr2, QStringLiteral("3"));
    f.edbukv->setText(QStringLiteral("Б"));  // put back without an edit
    QAccessible::queryAccessibleInterface(f.edbukv)->editableTextInterface()->deleteText(0, 1);
    EXPECT_EQ(f.findMode, kFindLetter);
    EXPECT_EQ(f.edvozr2->text(), QString());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SearchWindow, FindListsTheMatchesInFileOrder)
{
    TForm1& f = openForm();
    typeText(f.edvozr2, QStringLiteral("30"));
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    // The second line has two blanks before 333: one belongs to the listing, the other is stored
    // in the phone.
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Анна\tТел: 111\tВозраст: 30\n"
                                                     "Борис\tТел:  333\tВозраст: 30"));
    // The blanks around the criterion are dropped, so this finds the stored "111".
    typeText(f.edtel2, QStringLiteral(" 111 "));
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Анна\tТел: 111\tВозраст: 30"));
    typeText(f.edbukv, QStringLiteral("б"));  // lower case: Борис is not found
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    // A search without a match empties the listing instead of leaving the previous result in
    // place.
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SearchWindow, ABadAgeIsReportedOnceAndListsNothing)
{
    TForm1& f = openForm();
    typeText(f.edvozr2, QStringLiteral("x"));
    // Fills Memo1 before the search, so that the empty text checked below shows that the failed
    // search cleared it.
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    // One message for a book of three records: the first record tested ends the search. The
    // closing period is not part of the conversion's own message but is added for display.
    const std::vector<ShownError> expected = {
        {QStringLiteral("Записная книжка"), QStringLiteral("'x' is not a valid integer value.")}};
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());

    // The book is replaced while the form stays open, so this click has to read the file again.
    writeFile(kBookFileName, "");
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(errors.size(), 1u);  // an empty book tests no record, so reports nothing
}

} // namespace
