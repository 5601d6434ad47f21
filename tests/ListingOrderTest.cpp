// The orders of a listing without the window: by name as ICU's collation for Russian has
// it, by age as signed numbers, ties in book order, and every line still its entry's.

#include "Bytes.h"
#include "Charsets.h"
#include "TempDir.h"
#include "notebook/ListingOrder.h"
#include "runtime/Cp1251.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

std::string cp1251(const std::string& utf8)
{
    return inCharset("CP1251", utf8);
}

// The entries in book order, each with its place.
ListedEntries entriesOf(const std::vector<NoteRecord>& records)
{
    ListedEntries entries;
    for (uint64_t i = 0; i < records.size(); ++i) entries.push_back({i, records[i]});
    return entries;
}

std::vector<NoteRecord> named(const std::vector<std::string>& utf8Names)
{
    std::vector<NoteRecord> records;
    for (size_t i = 0; i < utf8Names.size(); ++i)
        records.push_back(makeRecord(cp1251(utf8Names[i]), std::to_string(i), static_cast<int32_t>(i)));
    return records;
}

TEST(ListingOrder, NamesComeAsARussianReaderLooksThemUp)
{
    const struct {
        const char* what;
        std::vector<std::string> book;
        std::vector<uint64_t> byName;
    } cases[] = {
        // Ё is 0xA8 in the code page, before every other letter; е and ё are one letter
        // but for the accent, which counts only between names otherwise equal.
        {"ё beside е", {"Ёлкин", "Жуков", "Егоров", "Елена", "Ершов"}, {2, 3, 0, 4, 1}},
        {"ё only after е in the same name", {"Фёдоров", "Федоров", "Федорова"}, {1, 0, 2}},
        // Bytes would put every capital before every small letter.
        {"case only where the letters are the same", {"иванова", "Иванов", "Ильин", "иванов", "Иванова"},
         {3, 1, 0, 4, 2}},
        {"Latin after Cyrillic", {"Smith John", "Яковлев", "Adams", "Андреев", "smith", "Ящук"}, {3, 1, 5, 2, 4, 0}},
        {"an empty name first, digits before letters", {"Борисов", "", "7 отдел", "Абрамов"}, {1, 2, 3, 0}},
        {"the same name keeps book order", {"Петров Иван", "Орлов", "Петров Иван", "Петров Иван"}, {1, 0, 2, 3}},
        {"blanks between the words", {"Петров Иван", "Петрова Анна", "Петров Андрей"}, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(orderOf(entriesOf(named(c.book)), ListingOrder::kName), c.byName);
    }
}

TEST(ListingOrder, AgesAreSignedNumbersAndEqualAgesKeepBookOrder)
{
    const int32_t ages[] = {30, -5, 2147483647, 0, -2147483647 - 1, 30, -1, 1};
    std::vector<NoteRecord> records;
    for (const int32_t age : ages) records.push_back(makeRecord("a", "", age));
    // A byte-wise or unsigned comparison would put the negative ones last.
    EXPECT_EQ(orderOf(entriesOf(records), ListingOrder::kAge), (std::vector<uint64_t>{4, 1, 6, 3, 7, 0, 5, 2}));
    EXPECT_EQ(orderOf(entriesOf(records), ListingOrder::kBook), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(orderOf({}, ListingOrder::kName).empty());
}

// Names that share long beginnings, differ in case, ё and script, and run from nothing
// to the whole field: the keys' first eight bytes decide few of them.
std::vector<NoteRecord> manyNames(size_t count)
{
    const std::string letters[] = {"е", "ё", "Е", "Ё", "а", "А", "я", "Я", "a", "A", "z", " ", "-"};
    std::mt19937 random(20270102);
    std::vector<NoteRecord> records;
    for (size_t i = 0; i < count; ++i) {
        std::string name = i % 3 == 0 ? "Константинопольский " : "";
        const size_t length = random() % 12;
        for (size_t j = 0; j < length; ++j) name += letters[random() % std::size(letters)];
        if (i % 17 == 0) name = std::string(59, '\xDF');  // Я to the field's end
        records.push_back(makeRecord(i % 17 == 0 ? name : cp1251(name), "", static_cast<int32_t>(i)));
    }
    // A name that fills the field without its terminator, as a file made elsewhere has it.
    NoteRecord unterminated{};
    std::fill(std::begin(unterminated.fio), std::end(unterminated.fio), '\xDF');
    records.push_back(unterminated);
    return records;
}

TEST(ListingOrder, TheKeysOrderAsTheCollatorComparesNames)
{
    const std::vector<NoteRecord> records = manyNames(3000);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open("ru", &status), &ucol_close);
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<std::u16string> names;
    for (const NoteRecord& record : records) names.push_back(cp1251::toUnicode(fieldText(record.fio)));
    std::vector<uint64_t> expected(records.size());
    for (uint64_t i = 0; i < expected.size(); ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](uint64_t a, uint64_t b) {
        return ucol_strcoll(collator.get(), names[a].data(), static_cast<int32_t>(names[a].size()), names[b].data(),
                            static_cast<int32_t>(names[b].size())) == UCOL_LESS;
    });
    EXPECT_EQ(orderOf(entriesOf(records), ListingOrder::kName), expected);
}

TEST(ListingOrder, EachLineOfAnOrderedListingStandsForItsEntry)
{
    const std::vector<NoteRecord> records = {makeRecord(cp1251("Сидоров"), "333", 50),
                                             makeRecord(cp1251("Антонов"), "111", -2),
                                             makeRecord("Baker", "222", 7)};
    const struct {
        ListingOrder order;
        std::vector<uint64_t> places;
    } cases[] = {
        {ListingOrder::kBook, {0, 1, 2}},
        {ListingOrder::kName, {1, 0, 2}},
        {ListingOrder::kAge, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        const ListingText ordered = listingInOrder(entriesOf(records), c.order);
        ListingText expected;
        for (const uint64_t place : c.places) expected.add(records[place]);
        EXPECT_EQ(ordered.text(), expected.text());
        ASSERT_EQ(ordered.entries().size(), c.places.size());
        for (size_t line = 0; line < c.places.size(); ++line) {
            EXPECT_EQ(ordered.entries()[line].index, c.places[line]);
            EXPECT_EQ(std::memcmp(&ordered.entries()[line].record, &records[c.places[line]], sizeof(NoteRecord)), 0);
        }
    }
}

TEST(ListingOrder, AListingListedAgainInAnotherOrderKeepsBookOrderBetweenEquals)
{
    // Entries as a listing by name holds them: equal ages, and book order itself, must
    // come from their places in the book, not from the order they are given in.
    const std::vector<NoteRecord> records = {makeRecord("b", "", 30), makeRecord("c", "", 30), makeRecord("a", "", 30)};
    ListedEntries byName = {{2, records[2]}, {0, records[0]}, {1, records[1]}};
    for (const ListingOrder order : {ListingOrder::kAge, ListingOrder::kBook}) {
        SCOPED_TRACE(static_cast<int>(order));
        const ListingText again = listingInOrder(byName, order);
        ASSERT_EQ(again.entries().size(), 3u);
        for (uint64_t line = 0; line < 3; ++line) EXPECT_EQ(again.entries()[line].index, line);
    }
}

using ListingOrderOfBook = InTempDir;

TEST_F(ListingOrderOfBook, ReadListsTheWholeBookInTheOrder)
{
    // Bytes after the name's terminator that the line does not show and the key must not
    // see, and an incomplete tail that is no entry.
    std::string zed = recordBytes(cp1251("Яшин"), "1", 3);
    zed.replace(10, 4, "AAAA");
    writeFile(kBookFileName, zed + recordBytes(cp1251("ёжиков"), "2", 2) + recordBytes(cp1251("Ежов"), "3", 1) +
                                 std::string(30, 'x'));
    const struct {
        ListingOrder order;
        std::vector<uint64_t> places;
    } cases[] = {
        {ListingOrder::kBook, {0, 1, 2}},
        // ёжиков before Ежов: и before о counts first, case and ё only after.
        {ListingOrder::kName, {1, 2, 0}},
        {ListingOrder::kAge, {2, 1, 0}},
    };
    ListingText bookOrder;
    listAll(bookOrder);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        ListingText lines;
        listAll(lines, c.order);
        ASSERT_EQ(lines.entries().size(), 3u);
        ListingText expected;
        for (size_t line = 0; line < 3; ++line) {
            EXPECT_EQ(lines.entries()[line].index, c.places[line]);
            const ReadRecord& read = bookOrder.entries()[c.places[line]];
            EXPECT_EQ(std::memcmp(&lines.entries()[line].record, &read.record, sizeof(NoteRecord)), 0);
            expected.add(read.record);
        }
        EXPECT_EQ(lines.text(), expected.text());
    }
}

TEST_F(ListingOrderOfBook, ABookThatCannotBeReadIsNoEmptyListing)
{
    std::filesystem::create_directory(kBookFileName);
    ListingText lines;
    EXPECT_THROW(listAll(lines, ListingOrder::kName), EInOutError);
}

} // namespace
