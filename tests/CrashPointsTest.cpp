// Every write path with the machine stopped at each of its calls to the system, in
// several crash patterns (runtime/SystemCalls.h): what was not yet synced is kept, lost
// or torn block by block, and names not yet synced in their folder are undone. The next
// opener, a reader as the next command is, must then find the book byte for byte as
// before or as after the change and no journal left, and a replaced export whole old or
// whole new. This is what shows the syncs in the right order and on the right files: a
// killed process loses nothing the page cache holds, a stopped machine does.

#include "BookOutcome.h"
#include "Bytes.h"
#include "FaultInChild.h"
#include "JournalBytes.h"
#include "TempDir.h"
#include "exchange/BookExport.h"
#include "exchange/BookImport.h"
#include "notebook/BookHistory.h"
#include "runtime/SystemCalls.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {


std::string entry(const std::string& kind, int i)
{
    return recordBytes(kind + " " + std::to_string(i), std::to_string(1000 + i), i % 100);
}

// Entries enough to fill blocks of their own: the journal and the book then span several,
// some kept and some lost by a crash.
std::string entries(const std::string& kind, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += entry(kind, i);
    return bytes;
}

NoteRecord recordOf(const std::string& bytes, size_t at = 0)
{
    NoteRecord record{};
    std::memcpy(&record, bytes.data() + at, kRecordSize);
    return record;
}

std::vector<NoteRecord> recordsOf(const std::string& bytes)
{
    std::vector<NoteRecord> records;
    for (size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) records.push_back(recordOf(bytes, at));
    return records;
}

ReadRecord readAt(const std::string& book, uint64_t index)
{
    return {index, recordOf(book, index * kRecordSize)};
}

constexpr char kOutput[] = "out.csv";
const std::string kOldExport = "the export of last week\r\n";

struct WritePath {
    const char* what;
    std::string book;  // before; empty for none
    std::function<void()> run;
    std::string bookAfter;
    bool exports = false;  // writes kOutput, which holds kOldExport before unless madeNew
    std::string input;     // an import's CSV, in.csv
    std::string journal;   // a journal left by a writer that is gone: only bookAfter will do
    bool madeNew = false;  // the export makes kOutput
};

std::vector<WritePath> writePaths()
{
    const std::string two = entry("old", 0) + entry("old", 1);
    const std::string many = entries("old", 120);
    const std::string tail = "torn tail!";
    const std::string fixed = recordBytes("fixed", "999", 42);
    std::vector<WritePath> paths;
    auto adding = [&](const char* what, const std::string& book, int count) {
        const std::string added = entries("new", count);
        paths.push_back({what, book, [added] { appendRecords(recordsOf(added)); },
                         book.substr(0, book.size() - book.size() % kRecordSize) + added, false, {}, {}});
    };
    adding("one entry added to a new book", "", 1);
    adding("many entries added to a new book", "", 150);
    adding("one entry added to a book", two, 1);
    adding("many entries added to a book over its torn tail", many + tail, 150);

    std::string corrected = many;
    corrected.replace(60 * kRecordSize, kRecordSize, fixed);
    paths.push_back({"an entry corrected", many,
                     [many, fixed] { replaceRecord(readAt(many, 60), recordOf(fixed)); }, corrected, false, {}, {}});
    std::string removed = many;
    removed.erase(100 * kRecordSize, kRecordSize);
    removed.erase(3 * kRecordSize, kRecordSize);
    paths.push_back({"entries deleted near the start, the rest moved up", many,
                     [many] {
                         const ReadRecord gone[] = {readAt(many, 3), readAt(many, 100)};
                         removeRecords(gone);
                     },
                     removed, false, {}, {}});
    paths.push_back({"the last entry deleted", two,
                     [two] {
                         const ReadRecord gone[] = {readAt(two, 1)};
                         removeRecords(gone);
                     },
                     two.substr(0, kRecordSize), false, {}, {}});

    std::string csv = "ФИО,Телефон,Возраст\n";
    std::string imported;
    for (int i = 0; i < 100; ++i) {
        csv += "Person " + std::to_string(i) + "," + std::to_string(5000 + i) + "," + std::to_string(i % 90) + "\n";
        imported += recordBytes("Person " + std::to_string(i), std::to_string(5000 + i), i % 90);
    }
    WritePath import{"a CSV imported through the import engine", two + tail,
                     [] {
                         ImportBatch batch;
                         const std::string files[] = {"in.csv"};
                         readImport(files, kBookFileName, false, batch);
                         appendRecords(batch.records, kBookFileName);
                     },
                     two + imported, false, csv, {}};
    paths.push_back(import);

    WritePath exported{"an export replacing a file", many,
                       [] { exportBookTo(kBookFileName, ExportFormat::Csv, kOutput); }, many, true, {}, {}};
    paths.push_back(exported);
    WritePath made = exported;
    made.what = "an export making a new file";
    made.madeNew = true;
    paths.push_back(made);

    // The window's changes taken back and made again: the history is made here, on the
    // book as before the change, and each run starts from the book it left.
    auto history = [&](const char* what, const std::string& book, BookChangeKind kind, const BookChange& change,
                       bool again) {
        std::ofstream(kBookFileName, std::ios::binary | std::ios::trunc) << book;
        BookHistory made;
        made.make(kind, change);
        const std::string after = readThrough();
        if (again) made.undo();
        const std::string from = readThrough();
        std::filesystem::remove(kBookFileName);
        paths.push_back({what, from,
                         [made, again]() mutable { again ? made.redo() : made.undo(); },
                         again ? after : book.substr(0, book.size() - book.size() % kRecordSize), false, {}, {}});
    };
    BookChange deletion;
    deletion.removals = {readAt(many, 3), readAt(many, 100)};
    history("a deletion near the start taken back", many, BookChangeKind::Deletion, deletion, false);
    history("a deletion taken back, made again", many, BookChangeKind::Deletion, deletion, true);
    BookChange correction;
    correction.replacements = {{readAt(many, 60), recordOf(fixed)}};
    history("a correction taken back", many, BookChangeKind::Correction, correction, false);
    BookChange addition;
    addition.additions = {recordOf(fixed)};
    history("an addition over a torn tail taken back", two + tail, BookChangeKind::Addition, addition, false);
    BookChange imported150;
    imported150.additions = recordsOf(entries("new", 150));
    history("an import taken back", many, BookChangeKind::Import, imported150, false);
    history("an import taken back, made again", many, BookChangeKind::Import, imported150, true);

    // The opener's own write: a change left unfinished by a writer that is gone, put back.
    auto undoing = [&](const char* what, const std::string& book, const std::string& journal,
                       const std::string& undone) {
        paths.push_back({what, book, [] { readThrough(); }, undone, false, {}, journal});
    };
    undoing("an addition over a torn tail left unfinished, undone by the next opener", two + entry("new", 0),
            journalBytes(two.size() + tail.size(), two.size(), tail), two + tail);
    undoing("a deletion near the start left unfinished, undone by the next opener",
            many.substr(0, 3 * kRecordSize) + many.substr(4 * kRecordSize),
            journalBytes(many.size(), 3 * kRecordSize, many.substr(3 * kRecordSize)), many);
    undoing("a deletion taken back near the start left unfinished, undone by the next opener",
            many.substr(0, 3 * kRecordSize) + fixed + many.substr(3 * kRecordSize),
            journalBytes(many.size(), 3 * kRecordSize, many.substr(3 * kRecordSize)), many);
    undoing("the first addition to a book it created, undone with the book", entry("new", 0),
            journalBytes(0, 0, "", true), "");
    return paths;
}

// The patterns tried at each call: everything kept, everything lost, the two turns, and
// chance patterns of their own for each call.
std::vector<uint32_t> patternsAt(uint64_t call)
{
    std::vector<uint32_t> patterns{0, 1, 2, 3};
    for (uint32_t chance = 0; chance < 6; ++chance)
        patterns.push_back(sys::kFixedCrashPatterns + static_cast<uint32_t>(call) * 6 + chance);
    return patterns;
}

class CrashPoints : public InTempDir {
protected:
    // The files as the path finds them, and nothing else: what a crash left goes.
    static void putFixture(const WritePath& path)
    {
        for (const auto& file : std::filesystem::directory_iterator("."))
            std::filesystem::remove_all(file.path());
        if (!path.book.empty()) writeFile(kBookFileName, path.book);
        if (path.exports && !path.madeNew) writeFile(kOutput, kOldExport);
        if (!path.input.empty()) writeFile("in.csv", path.input);
        if (!path.journal.empty()) writeFile(kJournal, path.journal);
    }

    // The next opener's view after a crash: the book as before or as after the change (only
    // as after when the path had returned, or was the undoing of a change left unfinished),
    // no journal left, an export whole old or new.
    static void expectWholeAfterCrash(const WritePath& path, const std::string& newExport, bool returned)
    {
        const std::string seen = readThrough();
        const std::string book = readFile(kBookFileName);
        if (returned || !path.journal.empty())
            EXPECT_TRUE(book == path.bookAfter) << book.size() << " bytes, not as after";
        else
            EXPECT_TRUE(book == path.book || book == path.bookAfter) << book.size() << " bytes, neither as before nor as after";
        EXPECT_EQ(seen.size(), book.size() - book.size() % kRecordSize);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
        if (path.exports) {
            const std::string output = readFile(kOutput);
            const bool old = path.madeNew ? !std::filesystem::exists(kOutput) : output == kOldExport;
            if (returned)
                EXPECT_TRUE(output == newExport) << output.size() << " bytes: an export told as done was lost";
            else
                EXPECT_TRUE(old || output == newExport) << output.size() << " bytes, neither old nor new";
        }
    }
};

TEST_F(CrashPoints, AMachineStoppedAtAnyCallLeavesTheBookAsBeforeOrAsAfterForTheNextOpener)
{
    uint64_t crashes = 0;
    for (const WritePath& path : writePaths()) {
        SCOPED_TRACE(path.what);
        std::string newExport;
        if (path.exports) {
            putFixture(path);
            path.run();
            newExport = readFile(kOutput);
            ASSERT_NE(newExport, kOldExport);
        }
        uint64_t call = 1;
        for (bool reached = true; reached; ++call) {
            for (const uint32_t pattern : patternsAt(call)) {
                SCOPED_TRACE("stopped at call " + std::to_string(call) + " in pattern " + std::to_string(pattern));
                putFixture(path);
                if (runsPastCall(call, sys::Fault::Crash, path.run, pattern)) {
                    reached = false;
                    break;
                }
                ++crashes;
                expectWholeAfterCrash(path, newExport, false);
            }
            ASSERT_FALSE(HasFailure());
        }
        const uint64_t calls = call - 2;
        EXPECT_GT(calls, 10u) << "the path makes fewer calls than expected";
        // With no crash reached the path ran whole; and what it told as done stays done
        // when the machine stops right after.
        EXPECT_TRUE(readFile(kBookFileName) == path.bookAfter);
        for (const uint32_t pattern : patternsAt(calls + 1)) {
            SCOPED_TRACE("stopped after the path returned, in pattern " + std::to_string(pattern));
            putFixture(path);
            EXPECT_FALSE(runsPastCall(calls + 1, sys::Fault::Crash, [&] {
                path.run();
                struct stat st {};
                for (;;) sys::stat(".", &st);
            }, pattern));
            ++crashes;
            expectWholeAfterCrash(path, newExport, true);
        }
        std::cout << "[ crash table ] " << path.what << ": " << calls << " calls\n";
    }
    std::cout << "[ crash table ] " << crashes << " crashes\n";
}

} // namespace
