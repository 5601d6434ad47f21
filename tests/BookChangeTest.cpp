// Corrections and deletions: each is one change, made only where the book still holds
// what was read, and all or nothing however the writer stops. The writer is killed, or
// one of its system calls fails, at each call in turn; the next opener must find the book
// byte for byte as before or as after, and readers never see records move under them.

#include "BookOutcome.h"
#include "Bytes.h"
#include "FaultInChild.h"
#include "JournalBytes.h"
#include "LockHolder.h"
#include "TempDir.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "store/BookChange.h"
#include "store/BookJournal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using BookChangeTest = InTempDir;

// The name, the second field and the age all depend on i, so a record that lands in the wrong
// place cannot pass for its neighbour.
std::string entry(int i)
{
    return recordBytes("entry " + std::to_string(i), std::to_string(100 + i), i);
}

// Needs at least kRecordSize bytes; anything after them is ignored.
NoteRecord recordOf(const std::string& bytes)
{
    NoteRecord record{};
    std::memcpy(&record, bytes.data(), kRecordSize);
    return record;
}

// What a reader would have seen at this place, true only for a book made of entry(0), entry(1) and
// so on in order.
ReadRecord readAt(uint64_t index)
{
    return {index, recordOf(entry(static_cast<int>(index)))};
}

std::string fiveEntries()
{
    std::string bytes;
    for (int i = 0; i < 5; ++i) bytes += entry(i);
    return bytes;
}


// Ten bytes, less than a record, as an interrupted append could leave. Readers skip it.
const std::string kTorn = "torn tail!";
const std::string kFixed = recordBytes("fixed", "999", 42);
const std::string kAdded = recordBytes("added", "777", 7);

struct ChangeCase {
    const char* what;
    std::string before;
    BookChange change;
    std::string after;
};

std::vector<ChangeCase> changeCases()
{
    const std::string five = fiveEntries();
    auto replace = [](uint64_t index) { return BookChange::Replacement{readAt(index), recordOf(kFixed)}; };
    ChangeCase edit{"one entry corrected", five, {}, entry(0) + entry(1) + kFixed + entry(3) + entry(4)};
    edit.change.replacements = {replace(2)};
    ChangeCase editTorn{"the last entry corrected, a torn tail left as it is", five + kTorn, {},
                        entry(0) + entry(1) + entry(2) + entry(3) + kFixed + kTorn};
    editTorn.change.replacements = {replace(4)};
    ChangeCase first{"the first entry deleted", five, {}, five.substr(kRecordSize)};
    first.change.removals = {readAt(0)};
    ChangeCase some{"entries deleted here and there, the torn tail with them", five + kTorn, {},
                    entry(0) + entry(2) + entry(3)};
    some.change.removals = {readAt(4), readAt(1)};
    ChangeCase all{"every entry deleted", five, {}, ""};
    all.change.removals = {readAt(0), readAt(1), readAt(2), readAt(3), readAt(4)};
    ChangeCase mixed{"corrected before and after a deletion, and added to", five, {},
                     kFixed + entry(2) + kFixed + entry(4) + kAdded};
    mixed.change.replacements = {replace(0), replace(3)};
    mixed.change.removals = {readAt(1)};
    mixed.change.additions = {recordOf(kAdded)};
    ChangeCase inserted{"entries inserted at the start, in a run, and at the end over a torn tail", five + kTorn, {},
                        kAdded + entry(0) + entry(1) + kFixed + kAdded + entry(2) + entry(3) + entry(4) + kFixed};
    inserted.change.insertions = {{5, recordOf(kFixed)}, {2, recordOf(kFixed)}, {0, recordOf(kAdded)},
                                  {2, recordOf(kAdded)}};
    inserted.change.reliedOn = {readAt(1), readAt(2), readAt(4)};
    ChangeCase intoEmpty{"an entry inserted into an empty book", "", {}, kAdded};
    intoEmpty.change.insertions = {{0, recordOf(kAdded)}};
    return {edit, editTorn, first, some, all, mixed, inserted, intoEmpty};
}

// Runs the change in a child whose system call number `call` misbehaves; whether the
// child got through all of its calls without reaching that one.
bool changeInChild(uint64_t call, sys::Fault fault, const BookChange& change)
{
    return runsPastCall(call, fault, [&] { changeBook(change); });
}

// Without any fault, the result must be exact and the journal gone by the time changeBook()
// returns.
TEST_F(BookChangeTest, EachChangeLeavesExactlyTheBytesExpected)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, c.before);
        changeBook(c.change);
        EXPECT_EQ(readFile(kBookFileName), c.after);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
    }
}

TEST_F(BookChangeTest, AWriterKilledAtAnyCallLeavesTheBookAsBeforeOrAsAfter)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.what);
        int killedMidway = 0;
        uint64_t call = 1;
        // The loop normally ends when a child finishes before its chosen call, which shows that
        // every call has had its turn. The 200 only keeps it from running on for ever.
        for (; call < 200; ++call) {
            SCOPED_TRACE("killed at call " + std::to_string(call));
            std::filesystem::remove(kJournal);
            writeFile(kBookFileName, c.before);
            if (changeInChild(call, sys::Fault::Kill, c.change)) break;
            // Counts the kills that fell between the making and the removal of the journal, the
            // stretch where recovery matters.
            killedMidway += std::filesystem::exists(kJournal);
            // The next opener, a reader, puts things right first.
            const std::string seen = readThrough();
            // Read after readThrough(), since opening the book may have restored it from the
            // journal.
            const std::string file = readFile(kBookFileName);
            ASSERT_TRUE(file == c.before || file == c.after) << file.size() << " bytes";
            // A reader hands out whole records only, so a torn tail is cut off before comparing.
            EXPECT_EQ(seen, file.substr(0, file.size() - file.size() % kRecordSize));
            EXPECT_FALSE(std::filesystem::exists(kJournal));
        }
        EXPECT_GT(killedMidway, 3) << "no kill came while the journal was there";
        // The last child was not killed and no reader came after it, so this is the writer's own
        // result.
        EXPECT_EQ(readFile(kBookFileName), c.after) << "with no kill the change is whole";
    }
}

TEST_F(BookChangeTest, AFailedCallLeavesTheBookByteForByteAsItWasAndSaysWhy)
{
    for (const ChangeCase& c : changeCases()) {
        SCOPED_TRACE(c.what);
        for (uint64_t call = 1; call < 200; ++call) {
            SCOPED_TRACE("call " + std::to_string(call) + " fails");
            std::filesystem::remove(kJournal);
            writeFile(kBookFileName, c.before);
            const pid_t child = ::fork();
            if (child == 0) {
                sys::injectFault(call, sys::Fault::Fail, ENOSPC);
                const uint64_t first = sys::callsMade();
                // Unlike a kill, a failed call leaves the writer running, so it has to put the
                // book back itself and report the error.
                const std::string error = errorOf([&] { changeBook(c.change); });
                const bool reached = sys::callsMade() - first >= call;
                // Straight after the call, before any other opener.
                const std::string file = readFile(kBookFileName);
                // Codes below 10 are good ends: 0 when the fault was never reached, 1 when the
                // change succeeded in spite of it, 2 when it failed with the book untouched and
                // named in the message. Codes from 10 up say which promise was broken.
                if (!reached) ::_exit(error.empty() && file == c.after ? 0 : 10);
                if (error.empty()) ::_exit(file == c.after ? 1 : 11);
                ::_exit(file == c.before && error.find("NoteBook.dat") != std::string::npos ? 2 : 12);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_LT(code, 10) << (code == 11 ? "not whole after a success"
                                    : code == 12 ? "changed, or not named, by a failed change"
                                                 : "wrong with no fault");
            // The fault lay beyond the last call, so later numbers would test nothing new.
            if (code == 0) break;
        }
    }
}

TEST_F(BookChangeTest, NothingIsWrittenWhereTheBookNoLongerHoldsWhatWasRead)
{
    const std::string five = fiveEntries();
    struct Case {
        const char* what;
        std::string book;  // the book as the change finds it
        BookChange change;
    };
    Case edited{"the entry was corrected by someone else", five, {}};
    edited.change.replacements = {{{2, recordOf(entry(2))}, recordOf(kFixed)}};
    edited.book.replace(2 * kRecordSize, kRecordSize, recordBytes("entry 2", "555", 2));
    Case moved{"an earlier entry was deleted: the entries moved up", five.substr(kRecordSize), {}};
    moved.change.removals = {readAt(3)};
    Case gone{"the book is shorter than the entry's place", five.substr(0, 2 * kRecordSize), {}};
    gone.change.removals = {readAt(1), readAt(3)};
    Case onlyOne{"one of several entries changed", five, {}};
    onlyOne.change.removals = {readAt(0), readAt(4)};
    onlyOne.book.replace(4 * kRecordSize + 60, 3, "000");
    Case missing{"no book at all", "", {}};
    missing.change.replacements = {{readAt(0), recordOf(kFixed)}};
    Case beside{"a record an insertion relies on was corrected", five, {}};
    beside.change.insertions = {{3, recordOf(kAdded)}};
    beside.change.reliedOn = {readAt(2), readAt(3)};
    beside.book.replace(3 * kRecordSize + 60, 3, "000");
    Case past{"the book is shorter than an insertion's place", five.substr(0, 2 * kRecordSize), {}};
    past.change.insertions = {{3, recordOf(kAdded)}};
    for (const Case& c : {edited, moved, gone, onlyOne, missing, beside, past}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        if (*c.what != 'n') writeFile(kBookFileName, c.book);
        EXPECT_THROW(changeBook(c.change), EBookChanged);
        EXPECT_EQ(errorOf([&] { changeBook(c.change); }),
                  "Книжка изменилась после того, как список был показан. Нажмите «Считать» и повторите.");
        if (*c.what != 'n') {
            EXPECT_EQ(readFile(kBookFileName), c.book);
        }
        EXPECT_EQ(std::filesystem::exists(kBookFileName), *c.what != 'n') << "a book made for nothing";
        EXPECT_FALSE(std::filesystem::exists(kJournal));
    }
    // A record named twice is the caller's mistake, not the book's.
    writeFile(kBookFileName, five);
    BookChange twice;
    twice.replacements = {{readAt(1), recordOf(kFixed)}};
    twice.removals = {readAt(1)};
    EXPECT_THROW(changeBook(twice), std::invalid_argument);
    EXPECT_EQ(readFile(kBookFileName), five);
}

TEST_F(BookChangeTest, ADeletionFoundUnfinishedAtOpenIsUndone)
{
    const std::string five = fiveEntries();
    const std::string moved = five.substr(kRecordSize);  // the first entry deleted
    // Deleting the first record moves all the others, so the journal holds the book from offset 0,
    // torn tail included.
    const std::string journal = journalBytes(five.size() + kTorn.size(), 0, five + kTorn);
    struct Case {
        const char* what;
        std::string book;
    } cases[] = {
        {"killed before anything moved", five + kTorn},
        {"killed while the records moved up", moved.substr(0, 2 * kRecordSize) + five.substr(3 * kRecordSize) + kTorn},
        {"killed after the book was cut", moved},
        {"killed after the cut of a book emptied", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, c.book);
        writeFile(kJournal, journal);
        // Opening the book for reading is enough to undo the deletion. The reader gets whole
        // records, while the file gets its torn tail back too.
        EXPECT_EQ(readThrough(), five);
        EXPECT_EQ(readFile(kBookFileName), five + kTorn);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
    }
    // Under another program's lock the change is read around, not undone.
    // (The second entry deleted, the book cut before the records moved up.)
    writeFile(kBookFileName, entry(0) + entry(2));
    writeFile(kJournal, journalBytes(five.size(), kRecordSize, five.substr(kRecordSize)));
    {
        LockHolder holder(std::chrono::seconds(10));
        // The reader must see all five records, taking the lost ones from the journal, while the
        // file itself stays as the stopped writer left it.
        EXPECT_EQ(readThrough(), five);
        EXPECT_EQ(readFile(kBookFileName), entry(0) + entry(2));
    }
    // A journal whose moved part starts past the end of the book is not this book's.
    writeFile(kBookFileName, entry(0));
    // The journal starts at the third record but the book has only one. It must be dropped without
    // touching the book.
    writeFile(kJournal, journalBytes(five.size(), 2 * kRecordSize, five.substr(2 * kRecordSize)));
    EXPECT_EQ(readThrough(), entry(0));
    EXPECT_FALSE(std::filesystem::exists(kJournal));
}

TEST_F(BookChangeTest, NoRecordMovesUnderAReader)
{
    // A book of many batches: the reader has handed out its first batch when the first
    // entry is deleted. The deletion waits for the reader, who sees the book as before.
    std::string before;
    // Three batches, so that most of the book is still unread when the deletion starts.
    const int count = 3 * static_cast<int>(BookReader::kBatchRecords);
    for (int i = 0; i < count; ++i) before += entry(i);
    writeFile(kBookFileName, before);
    std::string seen;
    std::atomic<bool> waited = false;
    std::thread deletion;
    {
        // The block sets the order: the reader has to be destroyed at its end before the deletion
        // can go on. Joining the thread inside the block would wait for ever.
        BookReader reader;
        auto batch = reader.next();
        deletion = std::thread([&] {
            const ReadRecord first = readAt(0);
            removeRecords({&first, 1}, kBookFileName, [&] { waited = true; });
        });
        // Waits up to about two seconds for the callback that reports the deletion is being held
        // up.
        for (int i = 0; i < 2000 && !waited; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Not an ASSERT: leaving the test here with the thread still joinable would end the whole
        // program.
        EXPECT_TRUE(waited) << "the deletion did not wait for the reader";
        for (; !batch.empty(); batch = reader.next())
            seen.append(reinterpret_cast<const char*>(batch.data()), batch.size_bytes());
    }
    deletion.join();
    EXPECT_EQ(seen, before);
    EXPECT_EQ(readFile(kBookFileName), before.substr(kRecordSize));
}

} // namespace
