#pragma once
// The rollback journal that makes every change of the book all or nothing, whatever
// stops it: an error, a signal, SIGKILL or a power loss. It lies beside the book, under
// the book's name with "-journal" added, only while a change is under way.
//
// Invariants, each kept by the code named and tested in tests/BookJournalTest.cpp, and
// against a machine that stops at any call (a power cut, which loses what was not synced)
// in tests/CrashPointsTest.cpp:
// 1. Nothing in the book changes until the journal, holding the book's length and every
//    byte about to be overwritten, with a check value over all of it, is synced and its
//    folder synced (writeJournal, called by the book's writers before their first change).
// 2. The book is synced before the journal is removed, and the removal, its folder synced,
//    is the commit (commitJournal): until that sync a power cut may bring the journal back
//    and the next opener undo the change.
// 3. Whoever opens the book and finds a journal while the book's lock is free puts the
//    bytes and the length back, syncs the book, then removes the journal (recoverBook).
//    A torn journal (short, its check value wrong, or its first 4 KiB block all zeros, as
//    a power cut before its sync may leave it) means the book was never touched, and is
//    only removed. A reader that cannot write reads the book as the journal describes it:
//    no byte past the recorded length, the overwritten bytes as they were.
// 4. The journal takes the book's mode: it holds the book's bytes.
// 5. Cutting a torn tail is a change like any other: under the journal, and only in a
//    file that looks like a book (bookContentProblem).
// A file of the journal's name that does not begin as a journal (and is not all zeros in
// its first block) is someone else's: it is never removed or overwritten, and the book is
// not changed while it is there.

#include "runtime/LargePages.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Bytes of the book kept for a rollback, as a journal is read back: as much as the whole
// book, for a deletion near its start, so on pages of their own.
using JournalBytes = std::basic_string<char, std::char_traits<char>, LargePageAllocator<char>>;

struct BookJournal {
    struct Segment {
        uint64_t offset = 0;
        JournalBytes bytes;  // as they were before the change
        // A run as long as the book's tail is never held in memory: writeJournal copies
        // these many bytes from the book, at offset, into the journal, in pieces, and
        // they are read back from there (copyFromJournal) to move records or to undo.
        uint64_t inBook = 0;
        uint64_t inJournal = 0;  // where they start in the journal, once it is written

        uint64_t size() const { return inBook ? inBook : bytes.size(); }
    };
    uint64_t length = 0;    // the book's length before the change
    bool bookCreated = false;  // the change made the book: undone, it goes again
    std::vector<Segment> segments;
    // The journal as writeJournal left it open, while the change is under way: the bytes
    // kept inBook are read back through it, even once its name is gone.
    int openFd = -1;

    enum class State { Absent, Valid, Torn, Foreign };
};

std::string journalNameOf(const char* bookName);

// What lies at the journal's name; for a valid journal, its content. Errors reading it
// are returned as errno values through error (0 when none), with the state Absent.
BookJournal::State readJournal(const std::string& journalName, BookJournal& journal, int& error);

// Writes the journal, created new with the book's mode, synced with its folder
// (invariant 1), the segments kept inBook copied from bookFd (and told where they lie in
// the journal), and leaves it open as openFd, for the caller to close once the change is
// over. The error, or 0 (EFBIG for a change too large to journal, over 1 GiB), with
// readingBook set when it was reading the book that failed; on an error nothing is left
// behind.
int writeJournal(const std::string& journalName, BookJournal& journal, mode_t bookMode, int bookFd = -1,
                 bool* readingBook = nullptr);

// Copies size bytes of a segment kept inBook, from `from` bytes into it, out of the
// journal open as journalFd into the book at bookOffset. Async-signal-safe. The error,
// or 0 (EIO when the journal ends first).
int copyFromJournal(int journalFd, const BookJournal::Segment& segment, uint64_t from, uint64_t size, int bookFd,
                    uint64_t bookOffset);

// Syncs the book and removes the journal (invariant 2). The error, or 0.
int commitJournal(int bookFd, const std::string& journalName);

// Puts back what the journal recorded into the book open read-write under its lock,
// syncs it and removes the journal; a book the change created is then removed too.
// Async-signal-safe, so an interrupted command can run it from its signal handler: it
// only writes, truncates, syncs, looks at and unlinks files. The error, or 0.
int rollBack(int bookFd, const char* bookName, const char* journalName, const BookJournal& journal);

// Removes the book open as bookFd while it is empty and still the file of that name:
// what another program wrote to it, or put there since, stays. Async-signal-safe.
void removeBookIfStillEmpty(int bookFd, const char* bookName);

// Whether the journal can be of this book. A change grows the book, writes within it,
// or moves its later records up and cuts it (or down, for records put back between
// them), and then the journal holds every byte from the first moved record to the old
// end. So a book shorter than the journal's length and than such a segment's start is
// not the one it was written for (the book was removed and made anew beside it): such a
// journal is stale, and is removed without touching the book.
bool journalFits(uint64_t bookSize, const BookJournal& journal);

// With the book open read-write and locked: finds a journal left by a writer that is
// gone and undoes its change (invariant 3). A book that change created is removed only
// when mayRemoveBook: a writer about to add to the book keeps it. The error, or 0;
// EEXIST when a file that is not a journal lies at its name.
int recoverBook(int bookFd, const char* bookName, bool mayRemoveBook);

// How much of the book's start bookContentProblem looks at: a few records, enough for
// text to show itself by its lines and missing zero bytes.
inline constexpr size_t kContentProbeSize = 320;

// Why the file, of this size and beginning with these bytes (its first kContentProbeSize
// bytes, or all of it when shorter), is not a book; empty when it may be one. Text gives
// itself away by a byte-order mark, or by running over whole records without one zero
// byte (a file shorter than a record: by lines). One odd entry, a name with a line
// break made by another program, never makes a book text.
std::string bookContentProblem(const char* firstBytes, size_t count, uint64_t fileSize);
