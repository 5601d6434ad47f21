#include "Bytes.h"
#include "TempDir.h"
#include "notebook/Listing.h"
#include "notebook/ListingText.h"
#include "runtime/Cp1251.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The listing as the text area showed it when it was given one line at a time.
std::u16string joinedLines(const std::vector<NoteRecord>& records)
{
    std::u16string text;
    for (const NoteRecord& record : records) {
        if (!text.empty() || &record != &records.front()) text += u'\n';
        text += cp1251::toUnicode(formatRecordLine(record));
    }
    return text;
}

NoteRecord unterminated()
{
    NoteRecord record{};
    std::memset(record.fio, '\xFF', sizeof record.fio);  // я, to the field's end
    std::memset(record.tel, '9', sizeof record.tel);
    record.vozr = -2147483647 - 1;
    return record;
}

TEST(ListingTextTest, EqualsTheLinesJoinedWhateverTheFieldsHold)
{
    const std::vector<std::vector<NoteRecord>> books = {
        {},
        {makeRecord("", "", 0)},
        {makeRecord("", "", 0), makeRecord("", "", 0)},  // two empty lines, not one
        {makeRecord("\xC0\xED\xED\xE0 \x98", "1", 7), unterminated(),
         makeRecord(std::string(59, '\xDF'), std::string(15, '8'), 2147483647),
         makeRecord("1234567", "12345678", -5), makeRecord("12345678", "1234567", 120)},
    };
    for (const auto& records : books) {
        ListingText listing;
        for (const NoteRecord& record : records) listing.add(record);
        EXPECT_EQ(listing.text(), joinedLines(records));
        EXPECT_EQ(listing.lines(), records.size());
    }
}

TEST(ListingTextTest, LettersOutsideTheCyrillicBlockConvertAtAnyPlaceInAField)
{
    // Ё, ё, № and the undefined byte lie outside the run of А to я; each goes at every
    // place of both fields, in fields that end early and in fields with no terminator.
    std::vector<NoteRecord> records;
    for (const char odd : {'\xA8', '\xB8', '\xB9', '\x98', '\x80', '\xBF'})
        for (size_t place = 0; place < sizeof(NoteRecord::fio); ++place)
            for (const bool full : {false, true}) {
                NoteRecord r{};
                std::memset(r.fio, '\xE0', full ? sizeof r.fio : place + 3 > 59 ? 59 : place + 3);
                std::memset(r.tel, '\xC0', full ? sizeof r.tel : 1 + place % 15);
                r.fio[place] = odd;
                r.tel[place % sizeof r.tel] = odd;
                r.vozr = static_cast<int32_t>(place);
                records.push_back(r);
            }
    ListingText listing;
    for (const NoteRecord& record : records) listing.add(record);
    EXPECT_EQ(listing.text(), joinedLines(records));
}

TEST(ListingTextTest, ReadsNothingPastTheRecord)
{
    // Each record alone on the heap, so the sanitizer build sees a read past its end.
    for (size_t place = 0; place < sizeof(NoteRecord::tel); ++place) {
        const auto record = std::make_unique<NoteRecord>();
        std::memset(record->tel, '\xC0', sizeof record->tel);
        record->tel[place] = '\xA8';
        ListingText listing;
        listing.add(*record);
        EXPECT_EQ(listing.text(), joinedLines({*record}));
    }
}

TEST(ListingTextTest, GrowsPastWhatWasReservedWithoutLosingText)
{
    // Far more lines than the first room holds, and past the size that gets pages of its
    // own (4 MiB), so the text moves from the heap to pages of its own and then grows
    // those in place.
    std::vector<NoteRecord> records;
    for (int i = 0; i < 100000; ++i) records.push_back(i % 7 ? makeRecord(std::string("\xC0").append(std::to_string(i)), "5", i) : unterminated());
    ListingText listing;
    listing.reserveLines(2);
    for (const NoteRecord& record : records) listing.add(record);
    ListingText moved = std::move(listing);
    EXPECT_TRUE(listing.text().empty());
    EXPECT_EQ(moved.text(), joinedLines(records));
    EXPECT_EQ(moved.lines(), records.size());
}

using ListBook = InTempDir;

TEST_F(ListBook, ListsTheWholeBookAndNoTornTail)
{
    EXPECT_EQ(listBook().lines(), 0u);  // no book at all
    writeFile(kBookFileName, recordBytes("c", "3", 3) + recordBytes("\xC1", "1", -1) + "torn");
    const ListingText listing = listBook();
    EXPECT_EQ(listing.text(), u"c\tТел: 3\tВозраст: 3\nБ\tТел: 1\tВозраст: -1");
    EXPECT_EQ(listing.lines(), 2u);
}

} // namespace
