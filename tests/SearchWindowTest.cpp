#include "Bytes.h"
#include "WindowTest.h"
#include "notebook/Search.h"
#include "store/NoteFile.h"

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
            const QSignalBlocker notAnEdit(field);
            field->setText(field == f.edbukv ? QStringLiteral("А") : QStringLiteral("30"));
        }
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
    QTest::keyClick(f.edbukv, Qt::Key_End);
    QTest::keyClick(f.edbukv, Qt::Key_Backspace);
    EXPECT_EQ(f.findMode, kFindLetter);
    EXPECT_EQ(f.edvozr2->text(), QString());
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("\tТел: 222\tВозраст: 31"));
}

TEST_F(SearchWindow, FindListsTheMatchesInFileOrder)
{
    TForm1& f = openForm();
    typeText(f.edvozr2, QStringLiteral("30"));
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Анна\tТел: 111\tВозраст: 30\n"
                                                     "Борис\tТел:  333\tВозраст: 30"));
    typeText(f.edtel2, QStringLiteral(" 111 "));
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Анна\tТел: 111\tВозраст: 30"));
    typeText(f.edbukv, QStringLiteral("б"));  // lower case: Борис is not found
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SearchWindow, ABadAgeIsReportedOnceAndListsNothing)
{
    TForm1& f = openForm();
    typeText(f.edvozr2, QStringLiteral("x"));
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    const std::vector<ShownError> expected = {
        {QStringLiteral("Записная книжка"), QStringLiteral("'x' is not a valid integer value.")}};
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());

    writeFile(kBookFileName, "");
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(errors.size(), 1u);  // an empty book tests no record, so reports nothing
}

} // namespace
