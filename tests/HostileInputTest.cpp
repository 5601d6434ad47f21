// What a user can throw at the entry fields, and a book that cannot be written: nothing
// is stored that the field did not show, and every failure is told and survived.

#include "Bytes.h"
#include "WindowTest.h"
#include "runtime/Cp1251.h"
#include "store/NoteFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <csignal>
#include <sys/resource.h>

namespace {

using HostileInput = WindowTest;

void paste(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// The one record of the book, as the window would show its fields.
std::pair<QString, QString> storedNameAndPhone()
{
    std::pair<QString, QString> shown;
    forEachRecord([&](const NoteRecord& r) {
        shown = {QString::fromStdU16String(cp1251::toUnicode(fieldText(r.fio))),
                 QString::fromStdU16String(cp1251::toUnicode(fieldText(r.tel)))};
    });
    return shown;
}

TEST_F(HostileInput, WhatIsStoredIsWhatTheFieldsShow)
{
    const QString cyrillic59 = QString(59, QChar(u'Щ'));
    struct Case {
        QString pastedName, pastedPhone;
        QString shownName, shownPhone;  // what the fields take
    };
    const Case cases[] = {
        // too long for the fields, the phone even without its blanks, hyphens and dots:
        // refused whole, not cut
        {QString(80, QChar(u'Ж')), QStringLiteral("+7 (495) 123-45-67 доб. 5"), QString(), QString()},
        {QStringLiteral("Иванов\nИван"), QStringLiteral("123\r\n456"), QString(), QString()},
        {QStringLiteral("Иванов\tИван"), QStringLiteral("1\t2"), QString(), QString()},
        {QStringLiteral("Müller Zoë"), QStringLiteral("ÿ"), QString(), QString()},
        {QStringLiteral("Łukasz"), QStringLiteral("ő"), QString(), QString()},
        {QStringLiteral("王小明"), QStringLiteral("电话"), QString(), QString()},
        {QStringLiteral("Анна 😀"), QStringLiteral("☎ 12"), QString(), QString()},
        {QStringLiteral("Ёлкин «Ёж» №5 € ±"), QStringLiteral("(812) 555-01-02"),
         QStringLiteral("Ёлкин «Ёж» №5 € ±"), QStringLiteral("(812) 555-01-02")},
        {cyrillic59, QStringLiteral("1"), cyrillic59, QStringLiteral("1")},
        // the emoji is refused, not cut in half at the limit
        {QString(58, QChar(u'Я')) + QStringLiteral("😀"), QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pastedName.toStdString());
        std::filesystem::remove(kBookFileName);
        TForm1& f = openForm();
        paste(f.edFio, c.pastedName);
        paste(f.edTel1, c.pastedPhone);
        typeText(f.edVozr1, QStringLiteral("1"));
        EXPECT_EQ(f.edFio->text(), c.shownName);
        EXPECT_EQ(f.edTel1->text(), c.shownPhone);
        QTest::mouseClick(f.btnAdd, Qt::LeftButton);
        ASSERT_EQ(std::filesystem::file_size(kBookFileName), kRecordSize);
        EXPECT_EQ(storedNameAndPhone(), std::make_pair(f.edFio->text(), f.edTel1->text()));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(HostileInput, TheAgeFieldTakesEveryFormOfTheConversion)
{
    const std::pair<QString, int32_t> ages[] = {
        {QStringLiteral("-5"), -5},  {QStringLiteral("+5"), 5},   {QStringLiteral("007"), 7},
        {QStringLiteral(" 7"), 7},   {QStringLiteral("$1F"), 31}, {QStringLiteral("x1f"), 31},
        {QStringLiteral("X1F"), 31}, {QStringLiteral("0x1"), 1},  {QStringLiteral("0X1"), 1},
        {QStringLiteral("999"), 999}, {QStringLiteral("-99"), -99}, {QStringLiteral("$FF"), 255},
    };
    TForm1& f = openForm();
    std::string expected;
    for (const auto& [text, age] : ages) {
        f.edVozr1->clear();
        typeText(f.edVozr1, text);
        ASSERT_EQ(f.edVozr1->text(), text);
        QTest::mouseClick(f.btnAdd, Qt::LeftButton);
        expected += recordBytes("", "", age);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(readFile(kBookFileName), expected);

    const QString refused[] = {QStringLiteral("7 "), QStringLiteral("$"), QStringLiteral("0x"),
                               QStringLiteral("--1"), QStringLiteral("1e3"), QStringLiteral("٣")};
    // Typed, since a paste drops the blank after "7".
    for (const QString& text : refused) {
        f.edVozr1->clear();
        typeText(f.edVozr1, text);
        QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    }
    EXPECT_EQ(readFile(kBookFileName), expected);
    // Each shown text that is not an integer was reported; the digit of another script
    // was refused by the field itself and left it empty.
    ASSERT_EQ(errors.size(), std::size(refused));
    EXPECT_EQ(errors[3].text, QStringLiteral("'--1' is not a valid integer value."));
    EXPECT_EQ(errors[5].text, QStringLiteral("'' is not a valid integer value."));
}

TEST_F(HostileInput, SearchFieldsRefuseTheSameAndChooseNothingThen)
{
    TForm1& f = openForm();
    typeText(f.edvozr2, QStringLiteral("3"));
    paste(f.edbukv, QStringLiteral("中"));
    paste(f.edtel2, QStringLiteral("1\n2"));
    EXPECT_EQ(f.findMode, 1);
    EXPECT_EQ(f.edvozr2->text(), QStringLiteral("3"));
    // A word is too long for the letter field: refused whole, not cut to its first letter.
    paste(f.edbukv, QStringLiteral("Жук"));
    EXPECT_EQ(f.edbukv->text(), QString());
    EXPECT_EQ(f.findMode, 1);
    paste(f.edbukv, QStringLiteral("Ж\n"));
    EXPECT_EQ(f.edbukv->text(), QStringLiteral("Ж"));
    EXPECT_EQ(f.edvozr2->text(), QString());
    EXPECT_EQ(f.findMode, 2);
}

// Appends under a file size limit, as on a full disk, in this process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(HostileInput, AFailedAdditionIsToldAndLeavesEveryEarlierRecord)
{
    const std::string earlier = recordBytes("\xC0\xED\xED\xE0", "1", 30) + recordBytes("b", "2", 40);
    struct Fault {
        const char* what;
        std::function<void()> make;
        std::string fileAfter;  // empty: no file to look at
        bool reported;
        bool diskFull = false;  // room for half a record only
    };
    const Fault faults[] = {
        {"a short write", [&] { writeFile(kBookFileName, earlier); }, earlier, true, true},
        {"a folder in the book's place", [] { std::filesystem::create_directory(kBookFileName); }, "", true},
        {"the working folder removed", [&] {
             std::filesystem::create_directory("gone");
             std::filesystem::current_path("gone");
             std::filesystem::remove(std::filesystem::current_path());
         }, "", true},
        {"an incomplete tail", [&] { writeFile(kBookFileName, earlier + "torn"); },
         earlier + recordBytes("new", "", 5), false},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        std::filesystem::current_path(dir_);
        std::filesystem::remove_all(kBookFileName);
        errors.clear();
        fault.make();
        TForm1& f = openForm();
        typeText(f.edFio, QStringLiteral("new"));
        typeText(f.edVozr1, QStringLiteral("5"));
        {
            std::optional<FileSizeLimit> full;
            if (fault.diskFull) full.emplace(earlier.size() + 40);
            QTest::mouseClick(f.btnAdd, Qt::LeftButton);
        }
        if (fault.reported) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].text.contains(QStringLiteral("NoteBook.dat"))) << errors[0].text.toStdString();
            EXPECT_TRUE(errors[0].text.endsWith(QLatin1Char('.')));
        } else {
            EXPECT_TRUE(errors.empty());
        }
        QTest::mouseClick(f.btncalc, Qt::LeftButton);  // the program goes on
        if (!fault.fileAfter.empty()) {
            EXPECT_EQ(readFile(kBookFileName), fault.fileAfter);
            EXPECT_TRUE(f.Memo1->toPlainText().startsWith(QStringLiteral("Анна\tТел: 1\tВозраст: 30\nb\t")));
        }
    }
    std::filesystem::current_path(dir_);
}

} // namespace
