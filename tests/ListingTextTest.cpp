#include "Bytes.h"
#include "TempDir.h"
#include "notebook/ListingText.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::u16string textOf(const std::vector<NoteRecord>& records)
{
    ListingText listing;
    for (const NoteRecord& record : records) listing.add(record);
    EXPECT_EQ(listing.lines(), records.size());
    return std::u16string(listing.text());
}

// Both fields are full to the last byte and the age has the most characters an int32_t can take,
// so this gives the longest line: 60 + 6 + 16 + 10 + 11 = 103 characters.
NoteRecord unterminated()
{
    NoteRecord record{};
    std::memset(record.fio, '\xFF', sizeof record.fio);  // я, to the field's end
    std::memset(record.tel, '9', sizeof record.tel);
    record.vozr = -2147483647 - 1;
    return record;
}

const std::u16string kUnterminatedLine =
    std::u16string(60, u'я') + u"\tТел: " + std::u16string(16, u'9') + u"\tВозраст: -2147483648";

TEST(ListingTextTest, ShowsEachRecordAsOneLineBetweenLineBreaks)
{
    const struct {
        std::vector<NoteRecord> records;
        std::u16string text;
    } cases[] = {
        {{}, u""},
        {{makeRecord("", "", 0)}, u"\tТел: \tВозраст: 0"},
        {{makeRecord("", "", 0), makeRecord("", "", 0)}, u"\tТел: \tВозраст: 0\n\tТел: \tВозраст: 0"},
        {{makeRecord("Ivanov", "123-45-67", 30)}, u"Ivanov\tТел: 123-45-67\tВозраст: 30"},
        // Ё, ё, № and the one byte the code page leaves undefined.
        {{makeRecord("\xA8\xB8\xB9\x98", "\xB9", -1)}, u"Ёё№\uFFFD\tТел: №\tВозраст: -1"},
        {{makeRecord(std::string(59, '\xDF'), std::string(15, '8'), 2147483647), unterminated()},
         std::u16string(59, u'Я') + u"\tТел: " + std::u16string(15, u'8') +
             u"\tВозраст: 2147483647\n" + kUnterminatedLine},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(c.records), c.text);
}

TEST(ListingTextTest, AControlByteInAFieldShowsAsItsPictureAndNeverSplitsTheLine)
{
    std::vector<unsigned char> controls;
    for (unsigned char b = 0x01; b < 0x20; ++b) controls.push_back(b);
    controls.push_back(0x7F);
    for (const unsigned char control : controls) {
        SCOPED_TRACE(static_cast<int>(control));
        // The pictures for 0x01 to 0x1F stand at 0x2400 plus the byte, so a tab, 0x09, shows as
        // U+2409. Delete is outside that run and has its own picture, U+2421.
        const char16_t picture = control == 0x7F ? u'\u2421' : static_cast<char16_t>(0x2400 + control);
        const std::string field = std::string("a") + static_cast<char>(control) + "b";
        const std::u16string shown = std::u16string(u"a") + picture + u"b";
        // The second record shows that the only line break in the text is the one between records,
        // even when the control byte is itself a line feed.
        const std::u16string text = textOf({makeRecord(field, field, 1), makeRecord("c", "", 2)});
        EXPECT_EQ(text, shown + u"\tТел: " + shown + u"\tВозраст: 1\nc\tТел: \tВозраст: 2");
    }
}

// The printed columns are the line's fields: the same characters for the same bytes.
TEST(ListingTextTest, AnEntrysColumnsAreTheFieldsOfItsLine)
{
    const struct {
        const char* what;
        NoteRecord record;
        ShownEntry columns;
    } cases[] = {
        {"empty", makeRecord("", "", 0), {u"", u"", u"0"}},
        {"Cyrillic, a tab", makeRecord("\xCF\xB8\xF2\xF0\t\xC8.", "+7 (912)", -5), {u"Пётр\u2409И.", u"+7 (912)", u"-5"}},
        {"unterminated", unterminated(), {std::u16string(60, u'я'), std::u16string(16, u'9'), u"-2147483648"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShownEntry got = shownEntry(c.record);
        EXPECT_EQ(got.fio, c.columns.fio);
        EXPECT_EQ(got.tel, c.columns.tel);
        EXPECT_EQ(got.vozr, c.columns.vozr);
        EXPECT_EQ(textOf({c.record}), got.fio + u"\tТел: " + got.tel + u"\tВозраст: " + got.vozr);
    }
}

TEST(ListingTextTest, GrowsPastWhatWasReservedWithoutLosingText)
{
    // Far more lines than the first room holds, and past the size that gets pages of its
    // own (4 MiB), so the text moves from the heap to pages of its own and then grows
    // those in place.
    ListingText listing;
    listing.reserveLines(2);
    std::u16string expected;
    for (int i = 0; i < 100000; ++i) {
        if (i > 0) expected += u'\n';
        const std::string digits = std::to_string(i);
        // Every seventh line is the 103-character one, so lines of very different length meet the
        // places where the room runs out. Record 1, by contrast, takes 20 characters.
        if (i % 7 == 0) {
            listing.add(unterminated());
            expected += kUnterminatedLine;
        } else {
            listing.add(makeRecord("\xC0" + digits, "5", i));
            const std::u16string number(digits.begin(), digits.end());
            expected.append(u"А").append(number).append(u"\tТел: 5\tВозраст: ").append(number);
        }
    }
    ListingText moved = std::move(listing);
    EXPECT_TRUE(listing.text().empty());
    EXPECT_EQ(moved.text(), expected);
    EXPECT_EQ(moved.lines(), 100000u);
}

using ListAll = InTempDir;

TEST_F(ListAll, ListsTheWholeBookInFileOrderAndNoTornTail)
{
    ListingText none;
    listAll(none);  // no book at all
    EXPECT_EQ(none.lines(), 0u);
    // The four bytes after the two whole records are too few for a third, so they must give no
    // line.
    writeFile(kBookFileName, recordBytes("c", "3", 3) + recordBytes("\xC1", "1", -1) + "torn");
    ListingText listing;
    listAll(listing);
    EXPECT_EQ(listing.text(), u"c\tТел: 3\tВозраст: 3\nБ\tТел: 1\tВозраст: -1");
    EXPECT_EQ(listing.lines(), 2u);
}

TEST_F(ListAll, ABookThatCannotBeReadIsReported)
{
    // A directory under the book's name exists but cannot be read as a file, unlike the missing
    // book above, which simply lists nothing.
    std::filesystem::create_directory(kBookFileName);
    ListingText listing;
    EXPECT_THROW(listAll(listing), EInOutError);
    EXPECT_EQ(listing.lines(), 0u);
}

} // namespace
