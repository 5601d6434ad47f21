// The book's journal: every change is all or nothing, however the writer stops. The
// writer is killed, or one of its system calls fails, at each call in turn, and the next
// opener must find the book byte for byte as before the change or as after it; and
// each state a journal can be found in at open is undone or read around as it should be.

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
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using BookJournalTest = InTempDir;

std::vector<NoteRecord> newRecords(int count)
{
    std::vector<NoteRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(makeRecord("new " + std::to_string(i), "5", i));
    return records;
}

std::string bytesOf(const std::vector<NoteRecord>& records)
{
    // Relies on a NoteRecord lying in memory just as in the file, kRecordSize bytes with no gap
    // between elements.
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * kRecordSize);
}


// Runs the addition in a child whose system call number `call` misbehaves; whether the
// child got through all of its calls without reaching that one.
bool appendInChild(uint64_t call, sys::Fault fault, const std::vector<NoteRecord>& records)
{
    return runsPastCall(call, fault, [&] { appendRecords(records); });
}

// bytes is empty for a missing book as well as for an empty one, so exists says whether the file
// is to be made.
struct StartingBook {
    const char* what;
    std::string bytes;
    bool exists;
};

std::vector<StartingBook> startingBooks()
{
    // The torn book has 170 bytes. An addition writes over the last 10, so undoing it means
    // putting them back as well as shortening the file.
    const std::string two = recordBytes("one", "1", 1) + recordBytes("two", "2", 2);
    return {
        {"no book yet", "", false},
        {"two records", two, true},
        {"two records and a torn tail", two + std::string("torn tail!", 10), true},
    };
}

TEST_F(BookJournalTest, AWriterKilledAtAnyCallLeavesTheBookAsBeforeOrAsAfter)
{
    const std::vector<NoteRecord> records = newRecords(3);
    for (const StartingBook& start : startingBooks()) {
        SCOPED_TRACE(start.what);
        const std::string before = start.bytes;
        // Rounds down to whole records before adding: 170 - 170 % 80 = 160, and three new records
        // make 400 bytes.
        const std::string after = before.substr(0, before.size() - before.size() % kRecordSize) + bytesOf(records);
        uint64_t call = 1;
        // The number of calls is not known beforehand. It is raised until a child finishes without
        // reaching that call; 200 only bounds the loop.
        for (; call < 200; ++call) {
            SCOPED_TRACE("killed at call " + std::to_string(call));
            std::filesystem::remove(kBookFileName);
            std::filesystem::remove(kJournal);
            if (start.exists) writeFile(kBookFileName, before);
            if (appendInChild(call, sys::Fault::Kill, records)) break;
            // The next opener, a reader, puts things right first.
            const std::string seen = readThrough();
            const std::string file = readFile(kBookFileName);
            // Killed between making the book and writing the journal, the new book is
            // left empty: it reads as none, and the next addition fills it.
            const bool asBefore = file == before;
            // Any other content, such as one or two of the three records, would be half a change.
            ASSERT_TRUE(asBefore || file == after) << file.size() << " bytes";
            EXPECT_EQ(seen, file.substr(0, file.size() - file.size() % kRecordSize));
            EXPECT_FALSE(std::filesystem::exists(kJournal));
        }
        // Guards against a loop that stops at once and so tests next to nothing, as it would if
        // calls were not counted.
        EXPECT_GT(call, 10u) << "the addition makes fewer calls than expected";
        EXPECT_EQ(readFile(kBookFileName), after) << "with no kill the addition is whole";
    }
}

// A reported error is held to more than a kill: where there was no book, an empty one may not stay
// behind, because the addition is still running and can remove it.
TEST_F(BookJournalTest, AFailedCallLeavesTheBookByteForByteAsItWas)
{
    const std::vector<NoteRecord> records = newRecords(2);
    for (const StartingBook& start : startingBooks()) {
        SCOPED_TRACE(start.what);
        const std::string after =
            start.bytes.substr(0, start.bytes.size() - start.bytes.size() % kRecordSize) + bytesOf(records);
        for (uint64_t call = 1; call < 200; ++call) {
            SCOPED_TRACE("call " + std::to_string(call) + " fails");
            std::filesystem::remove(kBookFileName);
            std::filesystem::remove(kJournal);
            if (start.exists) writeFile(kBookFileName, start.bytes);
            // Does not use appendInChild, because the book has to be judged right after the call,
            // before an opener could repair it.
            const pid_t child = ::fork();
            if (child == 0) {
                sys::injectFault(call, sys::Fault::Fail, ENOSPC);
                const uint64_t first = sys::callsMade();
                const std::string error = errorOf([&] { appendRecords(records); });
                const bool reached = sys::callsMade() - first >= call;
                // Straight after the call, before any other opener: told failures left the
                // book as it was (or left no book), successes left it whole.
                const bool asBefore = start.exists ? readFile(kBookFileName) == start.bytes
                                                   : !std::filesystem::exists(kBookFileName);
                const bool asAfter = readFile(kBookFileName) == after;
                // Codes below 10 are good: 0 done without reaching the call, 1 done although a
                // call failed, 2 an error with the book unchanged. Codes from 10 on are bad and
                // are spelled out where the parent checks them.
                if (!reached) ::_exit(error.empty() && asAfter ? 0 : 10);
                ::_exit(error.empty() ? (asAfter ? 1 : 11) : (asBefore ? 2 : 12));
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_LT(code, 10) << "the book was " << (code == 11 ? "not whole after a success"
                                                     : code == 12 ? "changed by a failed addition"
                                                                  : "wrong with no fault");
            if (code == 0) break;
        }
    }
}

TEST_F(BookJournalTest, EachJournalFoundAtOpenIsUndoneOrReadAround)
{
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2);
    const std::string added = recordBytes("added", "3", 3);
    const std::string tail = "torn tail!";
    const std::string valid = journalBytes(170, 160, tail);
    struct Case {
        const char* what;
        std::string book, journal;
        std::string bookAfter;   // the file once a reader opened it
        bool journalStays;
        bool bookStays = true;
    } cases[] = {
        {"the first addition to a book it created is undone with the book", added.substr(0, 30),
         journalBytes(0, 0, "", true), "", false, false},
        {"a book created and filled, not yet committed, goes", added, journalBytes(0, 0, "", true), "", false,
         false},
        {"a half-done append over a torn tail is undone", one + two + added.substr(0, 50),
         valid, one + two + tail, false},
        {"a finished append not yet committed is undone", one + two + added, valid, one + two + tail, false},
        {"an append killed before it wrote anything", one + two + tail, valid, one + two + tail, false},
        {"a torn journal means the book was never touched", one + two + tail, valid.substr(0, 30),
         one + two + tail, false},
        {"a journal with a wrong check value is torn", one + two + tail,
         valid.substr(0, valid.size() - 1) + "x", one + two + tail, false},
        {"an empty journal is torn", one + two, "", one + two, false},
        {"a journal longer than its book belongs to a book since removed", one, valid, one, false},
        {"a file that is not a journal is someone else's, and stays", one + two + added,
         "my notes", one + two + added, true},
        // After a power cut the journal's length may have reached the disk and its first
        // block not: zeros where the mark should be.
        {"a journal whose first block never reached the disk is torn", one + two + tail,
         std::string(valid.size(), '\0'), one + two + tail, false},
        {"a file beginning with zeros but holding more is someone else's", one + two + added,
         std::string(8, '\0') + "my notes", one + two + added, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, c.book);
        writeFile(kJournal, c.journal);
        const std::string seen = readThrough();
        EXPECT_EQ(readFile(kBookFileName), c.bookAfter);
        EXPECT_EQ(seen, c.bookAfter.substr(0, c.bookAfter.size() - c.bookAfter.size() % kRecordSize));
        EXPECT_EQ(std::filesystem::exists(kJournal), c.journalStays);
        EXPECT_EQ(std::filesystem::exists(kBookFileName), c.bookStays);
        std::filesystem::remove(kJournal);
    }
}

TEST_F(BookJournalTest, AJournalOfEveryKindEverWrittenIsUndone)
{
    // A deletion of the first of three entries, killed after the book was rewritten and
    // before it was cut: the journal holds all three. An older version may have left it,
    // with its own kind of check value; the next opener, a reader or a writer, undoes it
    // whatever the kind, and takes one whose check value is off by one bit for torn.
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2),
                      three = recordBytes("three", "3", 3);
    const std::string before = one + two + three, halfDone = two + three + three;
    const struct {
        const char* what;
        JournalCheck check;
    } kinds[] = {
        {"byte by byte", JournalCheck::Bytewise},
        {"word by word", JournalCheck::Wordwise},
        {"XXH3", JournalCheck::Xxh3},
    };
    const struct {
        const char* what;
        std::function<void()> open;
        std::string (*after)(const std::string& found);  // the book once it opened this one
    } openers[] = {
        {"a reader", [] { readThrough(); }, [](const std::string& found) { return found; }},
        {"an addition", [] { appendRecord(makeRecord("four", "4", 4)); },
         [](const std::string& found) { return found + recordBytes("four", "4", 4); }},
    };
    for (const auto& kind : kinds) {
        for (const auto& opener : openers) {
            for (const bool torn : {false, true}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + opener.what + (torn ? ", torn" : ""));
                std::string journal = journalBytes(before.size(), 0, before, false, kind.check);
                if (torn) journal[journal.size() - 3] ^= 0x10;
                writeFile(kBookFileName, halfDone);
                writeFile(kJournal, journal);
                EXPECT_EQ(errorOf(opener.open), "");
                EXPECT_EQ(readFile(kBookFileName), opener.after(torn ? halfDone : before));
                EXPECT_FALSE(std::filesystem::exists(kJournal));
            }
        }
    }
}

TEST_F(BookJournalTest, AChangeUnderWayIsReadAroundNotUndone)
{
    // Another program holds the lock: its change is not undone under it, and no reader
    // sees it before it is committed.
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2);
    // 240 bytes with a stored length of 160: the third record is in the file but not committed, so
    // a reader has to stop before it.
    writeFile(kBookFileName, one + two + recordBytes("added", "3", 3));
    writeFile(kJournal, journalBytes(160, 0, ""));
    // The lock is what makes the difference. With the same two files and no holder, the reader
    // would cut the book back to 160 bytes.
    LockHolder holder(std::chrono::seconds(10));
    EXPECT_EQ(readThrough(), one + two);
    EXPECT_TRUE(std::filesystem::exists(kJournal));
    EXPECT_EQ(readFile(kBookFileName).size(), 240u);
}

TEST_F(BookJournalTest, AReaderThatMayNotWriteReadsTheBookAsBeforeTheChange)
{
    // A reader that may read the book but neither write it nor remove the journal must
    // still not see the records of the change left unfinished. Root reads whatever the
    // modes say, so as root the reader runs as nobody; any other user is kept out by the
    // modes of the book and its folder.
    const bool root = ::geteuid() == 0;
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2);
    const std::string tail = "torn tail!";
    writeFile(kBookFileName, one + two + recordBytes("added", "3", 3));
    writeFile(kJournal, journalBytes(170, 160, tail));
    ASSERT_EQ(::chmod(".", root ? 0755 : 0555), 0);
    ASSERT_EQ(::chmod(kBookFileName, root ? 0644 : 0444), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const std::string seen = errorOf([&] {
            const std::string bytes = readThrough();
            if (::write(pipeEnds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(3);
        });
        ::_exit(seen.empty() ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(::chmod(".", 0755), 0);
    ASSERT_EQ(::chmod(kBookFileName, 0644), 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(seen, one + two);
    // The reader changed nothing; the next opener that may write undoes the change.
    EXPECT_TRUE(std::filesystem::exists(kJournal));
    EXPECT_EQ(readFile(kBookFileName).size(), 240u);
    EXPECT_EQ(readThrough(), one + two);
    EXPECT_EQ(readFile(kBookFileName), one + two + tail);
    EXPECT_FALSE(std::filesystem::exists(kJournal));
}

TEST_F(BookJournalTest, SomeoneElsesFileAtTheJournalsNameStopsAdditions)
{
    writeFile(kBookFileName, recordBytes("one", "1", 1));
    writeFile(kJournal, "my notes");
    // The addition needs this name for its own journal, and without a journal it could not be
    // undone. So it stops before it touches either file.
    EXPECT_EQ(errorOf([] { appendRecord(makeRecord("two", "2", 2)); }),
              "Рядом с файлом NoteBook.dat лежит чужой файл NoteBook.dat-journal; книжка не изменена");
    EXPECT_EQ(readFile(kJournal), "my notes");
    EXPECT_EQ(readFile(kBookFileName), recordBytes("one", "1", 1));
}

TEST_F(BookJournalTest, TheJournalTakesTheBooksMode)
{
    for (const mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove(kJournal);
        writeFile(kBookFileName, recordBytes("one", "1", 1));
        ASSERT_EQ(::chmod(kBookFileName, mode), 0);
        // Killed at each call in turn: a journal with anything written in it already
        // has the book's mode.
        int seen = 0;
        // The book is not put back between rounds, since only the journal's mode is looked at
        // here.
        for (uint64_t call = 1; call < 50; ++call) {
            std::filesystem::remove(kJournal);
            if (appendInChild(call, sys::Fault::Kill, newRecords(1))) break;
            struct stat st {};
            // An empty journal is passed over: its mode may not be set yet, and it gives away
            // nothing of the book.
            if (::stat(kJournal, &st) != 0 || st.st_size == 0) continue;
            EXPECT_EQ(st.st_mode & 07777, mode);
            ++seen;
        }
        // Without this the test would pass even if no kill left a journal to look at.
        EXPECT_GT(seen, 0);
    }
}

TEST_F(BookJournalTest, NothingIsWrittenIntoAFileThatIsNotABook)
{
    // 60 and 16 characters fill both text fields with no terminating zero. The age 30 still brings
    // three zero bytes, so the record is not taken for plain text.
    const std::string bookWithFullName = std::string(60, 'A') + std::string(16, '7') + ageBytes(30);
    // The long CSV header is 108 bytes without a zero, more than a whole record, and is refused.
    // The 79 x's have no zero either, but they are less than one record and may be a torn one. The
    // vCard is only 45 bytes, yet its lines of text give it away.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // empty: it may be a book, and the addition goes ahead
    } cases[] = {
        {"a vCard", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n", "в нём строки текста"},
        {"a CSV with a byte-order mark", "\xEF\xBB\xBF\xD0\xA4\xD0\x98\xD0\x9E,Phone\n", "метки порядка байтов"},
        {"UTF-16 text", std::string("\xFF\xFE" "B\0E\0G\0", 8), "метки порядка байтов"},
        {"a long CSV header", std::string("Name,Given Name,Additional Name,Family Name,Yomi Name,"
                                          "Given Name Yomi,Additional Name Yomi,Family Name Yomi\n"),
         "нет ни одного нулевого байта"},
        {"a record whose name fills its field", bookWithFullName, ""},
        {"a torn record alone", std::string(79, 'x'), ""},
        {"a record with a line break past its name's end",
         recordBytes("one", "1", 1).replace(10, 1, "\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kJournal);
        writeFile(kBookFileName, c.bytes);
        const std::string error = errorOf([] { appendRecord(makeRecord("two", "2", 2)); });
        if (*c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(error.find("Файл NoteBook.dat не похож на книжку: "), 0u) << error;
            EXPECT_EQ(readFile(kBookFileName), c.bytes);
        } else {
            EXPECT_EQ(error, "");
            // Whole records stay and one is added. 79 / 80 is 0, so the torn bytes give way to a
            // single record of 80, while a book of 80 grows to 160.
            EXPECT_EQ(readFile(kBookFileName).size(), (c.bytes.size() / kRecordSize + 1) * kRecordSize);
        }
        // Holds for both outcomes: neither a refusal nor a finished addition leaves a journal
        // behind.
        EXPECT_FALSE(std::filesystem::exists(kJournal));
    }
}

// The three kinds of change, each made on a fresh copy of the file: the first record
// (as read from the file's first 80 bytes) corrected, deleted, or a record added.
struct ChangeKind {
    const char* what;
    void (*make)(const ReadRecord& first);
};

const NoteRecord kNewRecord = makeRecord("new", "5", 5);

const ChangeKind kChangeKinds[] = {
    {"an addition", [](const ReadRecord&) { appendRecord(kNewRecord); }},
    {"a correction", [](const ReadRecord& first) { replaceRecord(first, kNewRecord); }},
    {"a deletion", [](const ReadRecord& first) { removeRecords({&first, 1}); }},
};

ReadRecord firstRecordOf(const std::string& bytes)
{
    ReadRecord first{0, {}};
    std::memcpy(&first.record, bytes.data(), std::min(bytes.size(), kRecordSize));
    return first;
}

TEST_F(BookJournalTest, ABookWhoseFirstNameHoldsALineBreakTakesEveryChange)
{
    // Another program stored these names; the window shows the breaks as pictures, and
    // the user must be able to correct or delete such an entry.
    const std::string second = recordBytes("second", "2", 2);
    const std::string added = bytesOf({kNewRecord});
    const struct {
        const char* what;
        std::string first;
    } books[] = {
        {"a line feed", recordBytes("Ivanov\nIvan", "1", 1)},
        {"a carriage return and a line feed", recordBytes("Ivanov\r\nIvan", "1", 1)},
        {"a tab", recordBytes("Ivanov\tIvan", "1", 1)},
        {"a line feed first", recordBytes("\nIvanov", "1", 1)},
        {"line feeds through a name that fills its field", recordBytes(std::string(12 * 5, 'a').replace(4, 1, "\n").replace(30, 2, "\r\n"), "1", 1)},
    };
    for (const auto& book : books) {
        const std::string after[] = {book.first + second + added, added + second, second};
        for (size_t kind = 0; kind < std::size(kChangeKinds); ++kind) {
            SCOPED_TRACE(std::string(book.what) + ", " + kChangeKinds[kind].what);
            writeFile(kBookFileName, book.first + second);
            EXPECT_EQ(errorOf([&] { kChangeKinds[kind].make(firstRecordOf(book.first)); }), "");
            EXPECT_EQ(readFile(kBookFileName), after[kind]);
            EXPECT_FALSE(std::filesystem::exists(kJournal));
        }
    }
}

TEST_F(BookJournalTest, TextNamedAsTheBookTakesNoChange)
{
    const std::string cards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов Иван\r\nTEL;TYPE=CELL:+7 912 345-67-89\r\n"
                              "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петров Пётр\r\nEND:VCARD\r\n";
    const std::string csv = "Фамилия,Имя,Телефон,Возраст\nИванов,Иван,123-45-67,30\nПетров,Пётр,,41\n"
                            "Сидоров,Сидор,765-43-21,52\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } files[] = {
        {"a vCard of two cards", cards, "в нём строки текста"},
        {"a vCard with line feeds alone", "BEGIN:VCARD\nVERSION:4.0\nFN:Ann Lee\nTEL:+1 555 0100\nEND:VCARD\n",
         "в нём строки текста"},
        {"a CSV", csv, "в нём строки текста"},
        {"a CSV of one short line", "Name,Phone\n", "в нём строки текста"},
        {"a short vCard without its last line break", "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD", "в нём строки текста"},
        {"a CSV whose first line is longer than a record",
         "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name Yomi\r\n"
         "Ivan Ivanov,Ivan,,Ivanov,,,\r\n",
         "нет ни одного нулевого байта"},
        {"UTF-8 text with a byte-order mark", "\xEF\xBB\xBF" + csv, "метки порядка байтов"},
    };
    for (const auto& file : files) {
        for (const ChangeKind& kind : kChangeKinds) {
            SCOPED_TRACE(std::string(file.what) + ", " + kind.what);
            writeFile(kBookFileName, file.bytes);
            const std::string error = errorOf([&] { kind.make(firstRecordOf(file.bytes)); });
            EXPECT_EQ(error.find("Файл NoteBook.dat не похож на книжку: "), 0u) << error;
            EXPECT_NE(error.find(file.reason), std::string::npos) << error;
            EXPECT_EQ(readFile(kBookFileName), file.bytes);
            EXPECT_FALSE(std::filesystem::exists(kJournal));
        }
    }
}

TEST_F(BookJournalTest, WithTheWorkingFolderGoneReadingAndAddingGiveOneReason)
{
    const std::filesystem::path folder = std::filesystem::current_path();
    // The process still stands in the folder. Relative names now fail as for a missing file, which
    // reading takes for an empty book and adding for one to create, so both have to notice the
    // difference.
    std::filesystem::remove(folder);
    const std::string read = errorOf([] { readThrough(); });
    const std::string add = errorOf([] { appendRecord(makeRecord("one", "1", 1)); });
    EXPECT_EQ(read, "Не удалось прочитать файл NoteBook.dat: рабочая папка удалена");
    EXPECT_EQ(add, "Не удалось открыть для записи файл NoteBook.dat: рабочая папка удалена");
    std::filesystem::create_directory(folder);
}

} // namespace
