// Taking back the window's changes of the book and making them again: each kind gives
// back exactly the bytes before it, and again the bytes after it; a change whose records
// changed since is refused with nothing written, while changes of other records in
// between do not stand in its way; and the taking back, killed at any of its calls,
// leaves the book for the next opener as before or as after.

#include "BookOutcome.h"
#include "Bytes.h"
#include "FaultInChild.h"
#include "JournalBytes.h"
#include "TempDir.h"
#include "notebook/BookHistory.h"
#include "runtime/SystemCalls.h"
#include "store/BookChange.h"
#include "store/BookJournal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using BookHistoryTest = InTempDir;

std::string entry(int i)
{
    return recordBytes("entry " + std::to_string(i), std::to_string(100 + i), i);
}

std::string entries(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += entry(i);
    return bytes;
}

NoteRecord recordOf(const std::string& bytes, size_t at = 0)
{
    NoteRecord record{};
    std::memcpy(&record, bytes.data() + at, kRecordSize);
    return record;
}

ReadRecord readAt(const std::string& book, uint64_t index)
{
    return {index, recordOf(book, index * kRecordSize)};
}

std::string without(std::string book, std::initializer_list<uint64_t> descending)
{
    for (const uint64_t index : descending) book.erase(index * kRecordSize, kRecordSize);
    return book;
}

// "Петров Иван Сергеевич" in Windows-1251.
const std::string kPetrov = "\xcf\xe5\xf2\xf0\xee\xe2 \xc8\xe2\xe0\xed \xd1\xe5\xf0\xe3\xe5\xe5\xe2\xe8\xf7";
const std::string kFixed = recordBytes("fixed", "999", 42);

struct HistoryCase {
    const char* what;
    std::string before;
    BookChangeKind kind;
    BookChange change;
    std::string after;
    const char* undoText;
};

std::vector<HistoryCase> historyCases()
{
    const std::string seven = entries(7);
    const std::string petrov = recordBytes(kPetrov, "8(912)345-67-89", 40);
    const std::string withPetrov = entries(3) + petrov + entries(7).substr(3 * kRecordSize);
    std::vector<HistoryCase> cases;
    HistoryCase added{"an entry added", seven, BookChangeKind::Addition, {}, seven + petrov,
                      "Отменить добавление «Петров Иван…»"};
    added.change.additions = {recordOf(petrov)};
    cases.push_back(added);
    HistoryCase addedOverTail{"an entry added over a torn tail", seven + "torn", BookChangeKind::Addition, {},
                              seven + kFixed, "Отменить добавление «fixed»"};
    addedOverTail.change.additions = {recordOf(kFixed)};
    cases.push_back(addedOverTail);
    std::string corrected = seven;
    corrected.replace(2 * kRecordSize, kRecordSize, kFixed);
    HistoryCase correction{"an entry corrected", seven, BookChangeKind::Correction, {}, corrected,
                           "Отменить исправление «fixed»"};
    correction.change.replacements = {{readAt(seven, 2), recordOf(kFixed)}};
    cases.push_back(correction);
    HistoryCase one{"one entry deleted", withPetrov, BookChangeKind::Deletion, {}, without(withPetrov, {3}),
                    "Отменить удаление «Петров Иван…»"};
    one.change.removals = {readAt(withPetrov, 3)};
    cases.push_back(one);
    HistoryCase several{"entries deleted: the first, a run of two and the last", seven, BookChangeKind::Deletion, {},
                        without(seven, {6, 4, 3, 0}), "Отменить удаление 4 записей"};
    several.change.removals = {readAt(seven, 4), readAt(seven, 0), readAt(seven, 6), readAt(seven, 3)};
    cases.push_back(several);
    HistoryCase every{"every entry deleted", entries(2), BookChangeKind::Deletion, {}, "",
                      "Отменить удаление 2 записей"};
    every.change.removals = {readAt(entries(2), 0), readAt(entries(2), 1)};
    cases.push_back(every);
    const std::string imported = recordBytes("a", "1", 1) + recordBytes("b", "2", 2) + recordBytes("c", "3", 3);
    HistoryCase import{"entries imported", seven, BookChangeKind::Import, {}, seven + imported,
                       "Отменить импорт 3 записей"};
    for (size_t at = 0; at < imported.size(); at += kRecordSize) import.change.additions.push_back(recordOf(imported, at));
    cases.push_back(import);
    HistoryCase importOne = import;
    importOne.what = "twenty-one entries imported into a new book";
    importOne.before = "";
    importOne.after = entries(21);
    importOne.undoText = "Отменить импорт 21 записи";
    importOne.change.additions.clear();
    for (int i = 0; i < 21; ++i) importOne.change.additions.push_back(recordOf(entry(i)));
    cases.push_back(importOne);
    return cases;
}

std::string redoTextOf(const std::string& undoText)
{
    return "Вернуть " + undoText.substr(std::strlen("Отменить "));
}

TEST_F(BookHistoryTest, EachKindOfChangeIsTakenBackAndMadeAgainByteForByte)
{
    for (const HistoryCase& c : historyCases()) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        if (!c.before.empty()) writeFile(kBookFileName, c.before);
        BookHistory history;
        EXPECT_FALSE(history.canUndo());
        history.make(c.kind, c.change);
        ASSERT_EQ(readFile(kBookFileName), c.after);
        EXPECT_EQ(history.undoText(), c.undoText);
        EXPECT_EQ(history.redoText(), "");
        for (int round = 0; round < 2; ++round) {
            history.undo();
            // A torn tail was not the book's: taken back, the book is the whole records.
            EXPECT_EQ(readFile(kBookFileName), c.before.substr(0, c.before.size() - c.before.size() % kRecordSize));
            EXPECT_FALSE(std::filesystem::exists(kJournal));
            EXPECT_FALSE(history.canUndo());
            EXPECT_EQ(history.redoText(), redoTextOf(c.undoText));
            history.redo();
            EXPECT_EQ(readFile(kBookFileName), c.after);
            EXPECT_EQ(history.undoText(), c.undoText);
            EXPECT_FALSE(history.canRedo());
        }
    }
}

TEST_F(BookHistoryTest, ChangesAreTakenBackLastFirstAndANewChangeEndsWhatCouldBeMadeAgain)
{
    const std::string five = entries(5);
    writeFile(kBookFileName, five);
    BookHistory history;
    BookChange deletion;
    deletion.removals = {readAt(five, 1)};
    history.make(BookChangeKind::Deletion, deletion);
    const std::string four = readFile(kBookFileName);
    BookChange correction;
    correction.replacements = {{readAt(four, 1), recordOf(kFixed)}};
    history.make(BookChangeKind::Correction, correction);
    EXPECT_EQ(history.undoText(), "Отменить исправление «fixed»");
    history.undo();
    EXPECT_EQ(readFile(kBookFileName), four);
    EXPECT_EQ(history.undoText(), "Отменить удаление «entry 1»");
    history.undo();
    EXPECT_EQ(readFile(kBookFileName), five);
    EXPECT_EQ(history.redoText(), "Вернуть удаление «entry 1»");
    BookChange addition;
    addition.additions = {recordOf(kFixed)};
    history.make(BookChangeKind::Addition, addition);
    EXPECT_FALSE(history.canRedo());
    history.undo();
    EXPECT_EQ(history.undoText(), "");
    EXPECT_EQ(readFile(kBookFileName), five);
}

TEST_F(BookHistoryTest, NamesAreCutAfterTwoWordsOrALongWord)
{
    const struct {
        std::string fio;
        const char* shown;
    } cases[] = {
        {kPetrov, "Петров Иван…"},
        {"Ivanov  Petr", "Ivanov  Petr"},
        {"Ivanov Petr  Sidorovich", "Ivanov Petr…"},
        {"Abcdefghijklmnopqrstuvwxyz0123", "Abcdefghijklmnopqrstuvwx…"},
        {"", "без имени"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fio);
        EXPECT_EQ(shortName(recordOf(recordBytes(c.fio, "1", 1))), c.shown);
    }
}

TEST_F(BookHistoryTest, AChangeWhoseRecordsChangedSinceIsRefusedWithNothingWritten)
{
    const std::string seven = entries(7);
    struct Case {
        const char* what;
        BookChangeKind kind;
        BookChange change;
        // The book after the change, changed again by another program.
        std::function<void(const std::string& book)> meanwhile;
    };
    BookChange deletion;
    deletion.removals = {readAt(seven, 3), readAt(seven, 4)};
    BookChange correction;
    correction.replacements = {{readAt(seven, 2), recordOf(kFixed)}};
    BookChange addition;
    addition.additions = {recordOf(kFixed)};
    auto replace = [](uint64_t index) {
        return [index](const std::string& book) { replaceRecord(readAt(book, index), recordOf(entry(99))); };
    };
    auto remove = [](uint64_t index) {
        return [index](const std::string& book) {
            const ReadRecord gone[] = {readAt(book, index)};
            removeRecords(gone);
        };
    };
    const Case cases[] = {
        {"the record before a deletion's place corrected", BookChangeKind::Deletion, deletion, replace(2)},
        {"the record after a deletion's place corrected", BookChangeKind::Deletion, deletion, replace(3)},
        {"the record before a deletion's place deleted", BookChangeKind::Deletion, deletion, remove(2)},
        {"the corrected entry corrected again", BookChangeKind::Correction, correction, replace(2)},
        {"the corrected entry deleted", BookChangeKind::Correction, correction, remove(2)},
        {"the added entry corrected", BookChangeKind::Addition, addition, replace(7)},
        {"the added entry deleted", BookChangeKind::Addition, addition, remove(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, seven);
        BookHistory history;
        history.make(c.kind, c.change);
        c.meanwhile(readFile(kBookFileName));
        const std::string changed = readFile(kBookFileName);
        const std::string text = history.undoText();
        EXPECT_EQ(errorOf([&] { history.undo(); }), kBookChangedSinceListing);
        EXPECT_EQ(readFile(kBookFileName), changed);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
        EXPECT_EQ(history.undoText(), text) << "the change stays to take back";
        EXPECT_FALSE(history.canRedo());
    }
}

TEST_F(BookHistoryTest, ChangesOfOtherRecordsInBetweenDoNotStandInTheWay)
{
    const std::string seven = entries(7);
    const std::string synced = recordBytes("synced", "555", 5);
    const std::string more = recordBytes("imported", "777", 7);
    BookChange deletion;
    deletion.removals = {readAt(seven, 3), readAt(seven, 6)};
    writeFile(kBookFileName, seven);
    BookHistory history;
    history.make(BookChangeKind::Deletion, deletion);
    // A sync corrects an entry away from the places, and an import adds to the end.
    const std::string five = readFile(kBookFileName);
    replaceRecord(readAt(five, 0), recordOf(synced));
    appendRecords(std::vector<NoteRecord>{recordOf(more)});
    const BookChange written = history.undo();
    std::string expected = seven;
    expected.replace(0, kRecordSize, synced);
    EXPECT_EQ(readFile(kBookFileName), expected + more) << "the last entry goes back before what was imported";
    const std::vector<ReadRecord> back = insertedRecords(written);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].index, 3u);
    EXPECT_EQ(back[1].index, 6u);
    history.redo();
    std::string again = five + more;
    again.replace(0, kRecordSize, synced);
    EXPECT_EQ(readFile(kBookFileName), again);
}

TEST_F(BookHistoryTest, RecordsMovedByOthersRemovedOrAddedBeforeThemAreFoundWhereTheyAreNow)
{
    const std::string seven = entries(7);
    const std::string other = recordBytes("other", "0", 0);
    struct Case {
        const char* what;
        BookChangeKind kind;
        BookChange change;
        std::function<void(const std::string& book)> meanwhile;
        std::string undone;  // empty: refused
    };
    BookChange deletion;
    deletion.removals = {readAt(seven, 3), readAt(seven, 6)};
    BookChange correction;
    correction.replacements = {{readAt(seven, 5), recordOf(kFixed)}};
    BookChange import;
    import.additions = {recordOf(kFixed), recordOf(other)};
    auto removeFirst = [](const std::string& book) {
        const ReadRecord gone[] = {readAt(book, 0)};
        removeRecords(gone);
    };
    auto insertAt = [other](uint64_t before) {
        return [other, before](const std::string&) {
            BookChange change;
            change.insertions = {{before, recordOf(other)}};
            changeBook(change);
        };
    };
    const Case cases[] = {
        {"a deletion, the first entry removed since", BookChangeKind::Deletion, deletion, removeFirst,
         without(seven, {0})},
        {"a deletion, an entry put in at the start since", BookChangeKind::Deletion, deletion, insertAt(0),
         other + seven},
        {"a correction, the first entry removed since", BookChangeKind::Correction, correction, removeFirst,
         without(seven, {0})},
        {"an import, the first entry removed since", BookChangeKind::Import, import, removeFirst,
         without(seven, {0})},
        {"a deletion, an entry put in at its place since", BookChangeKind::Deletion, deletion, insertAt(3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, seven);
        BookHistory history;
        history.make(c.kind, c.change);
        c.meanwhile(readFile(kBookFileName));
        const std::string changed = readFile(kBookFileName);
        if (c.undone.empty()) {
            EXPECT_EQ(errorOf([&] { history.undo(); }), kBookChangedSinceListing);
            EXPECT_EQ(readFile(kBookFileName), changed);
            continue;
        }
        history.undo();
        EXPECT_EQ(readFile(kBookFileName), c.undone);
        history.redo();
        EXPECT_EQ(readFile(kBookFileName), changed);
    }
}

TEST_F(BookHistoryTest, ATakingBackKilledAtAnyCallLeavesTheBookAsBeforeOrAsAfter)
{
    for (const HistoryCase& c : historyCases()) {
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (redo ? ", made again" : ", taken back"));
            std::filesystem::remove(kBookFileName);
            if (!c.before.empty()) writeFile(kBookFileName, c.before);
            BookHistory history;
            history.make(c.kind, c.change);
            if (redo) history.undo();
            const std::string start = readFile(kBookFileName);
            const std::string end =
                redo ? c.after : c.before.substr(0, c.before.size() - c.before.size() % kRecordSize);
            uint64_t call = 1;
            int killedMidway = 0;
            for (; call < 300; ++call) {
                SCOPED_TRACE("killed at call " + std::to_string(call));
                std::filesystem::remove(kJournal);
                writeFile(kBookFileName, start);
                if (runsPastCall(call, sys::Fault::Kill, [&] { redo ? history.redo() : history.undo(); })) break;
                killedMidway += std::filesystem::exists(kJournal);
                const std::string seen = readThrough();
                const std::string file = std::filesystem::exists(kBookFileName) ? readFile(kBookFileName) : "";
                ASSERT_TRUE(file == start || file == end) << file.size() << " bytes";
                EXPECT_EQ(seen, file);
                EXPECT_FALSE(std::filesystem::exists(kJournal));
            }
            EXPECT_GT(killedMidway, 3) << "no kill came while the journal was there";
            writeFile(kBookFileName, start);
            redo ? history.redo() : history.undo();
            EXPECT_EQ(readFile(kBookFileName), end);
        }
    }
}

} // namespace
