// Which imported records the book already has: equal name, phone and age as stored, the
// bytes after a text's terminator meaning nothing.

#include "exchange/Duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<bool> repeated(const std::vector<NoteRecord>& book, const std::vector<NoteRecord>& added)
{
    std::vector<NoteRecord> cleanBook;
    for (const NoteRecord& record : book) cleanBook.push_back(withCleanTails(record));
    std::vector<uint32_t> hashes;
    for (const NoteRecord& record : added) hashes.push_back(recordHash(record));
    return repeatedRecords(cleanBook, added, hashes);
}

TEST(Duplicates, AnEntryIsNewUnlessTheBookOrAnEarlierOneHasItAsStored)
{
    const NoteRecord ivan = makeRecord("Иванов", "1", 30);
    NoteRecord ivanWithTails = ivan;
    std::memcpy(ivanWithTails.fio + 20, "мусор", 5);  // after the terminator: no meaning
    ivanWithTails.tel[5] = 'x';
    const NoteRecord olderIvan = makeRecord("Иванов", "1", 31);
    const NoteRecord otherPhone = makeRecord("Иванов", "2", 30);
    const NoteRecord petr = makeRecord("Петров", "", 0);

    EXPECT_EQ(repeated({ivanWithTails}, {ivan, olderIvan, otherPhone, petr, petr, ivan}),
              (std::vector<bool>{true, false, false, false, true, true}));
    // Twins within the book itself are the book's business: only the added are judged.
    EXPECT_EQ(repeated({petr, petr}, {petr}), (std::vector<bool>{true}));
    EXPECT_EQ(repeated({}, {}), (std::vector<bool>{}));
    // A name that fills its field, with no terminator, reads as the whole field.
    NoteRecord full{};
    std::memset(full.fio, 'A', sizeof full.fio);
    EXPECT_EQ(repeated({full}, {makeRecord(std::string(59, 'A'), "", 0)}), (std::vector<bool>{false}));
}

TEST(Duplicates, OneEntryAMillionTimesIsOneEntry)
{
    const std::vector<NoteRecord> added(1'000'000, makeRecord("Сидоров", "5", 5));
    const std::vector<bool> result = repeated({}, added);
    EXPECT_FALSE(result.front());
    EXPECT_EQ(std::count(result.begin(), result.end(), true), 999'999);
}

TEST(Duplicates, InALargeBookEachEntryIsFound)
{
    std::vector<NoteRecord> book, added;
    for (int i = 0; i < 200'000; ++i) book.push_back(makeRecord("Книга " + std::to_string(i), "", i));
    // Every other one as the book has it; the rest a year older.
    for (int i = 0; i < 200'000; ++i) added.push_back(makeRecord("Книга " + std::to_string(i), "", i + i % 2));
    const std::vector<bool> result = repeated(book, added);
    for (int i = 0; i < 200'000; ++i)
        if (result[i] != (i % 2 == 0)) FAIL() << "entry " << i;
}

} // namespace
