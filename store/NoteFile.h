#pragma once
// NoteBook.dat in the working directory: the records back to back, in the order added.

#include "BookJournal.h"
#include "NoteRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

inline constexpr char kBookFileName[] = "NoteBook.dat";

// How long an addition waits for another program to release its lock on the book.
inline constexpr std::chrono::milliseconds kBookLockTimeout{5000};

// Adds the records at the end of the book, in one go, creating the file when it is
// missing. Either all of them are stored and synced, or the book is left as it was and
// EInOutError says why; a book this call created and could not fill is removed again.
// It is one change under the journal (BookJournal.h): killed at any point, or
// interrupted in a command that catches interruptions, the book goes back to as it was.
// An incomplete tail left by a file made elsewhere is overwritten, so the new records
// start on a record boundary. The book must be a regular file whose content may be a
// book: text (a vCard, a CSV) is refused before anything is written. When another program
// holds the book locked, onLockWait is called once and the addition waits, at most
// kBookLockTimeout, before it gives up.
void appendRecords(std::span<const NoteRecord> records, const char* fileName = kBookFileName,
                   const std::function<void()>& onLockWait = {});

// The addition of one record, as above.
void appendRecord(const NoteRecord& record, const std::function<void()>& onLockWait = {});

// Reads the book in large blocks and hands out the complete records; an incomplete
// tail is never handed out. A missing book reads as empty; one that exists but cannot
// be read (no permission, not a regular file, a read error, the working folder gone)
// throws EInOutError naming the file and the reason, so it never passes for an empty one.
// It opens the file read-only, without blocking, and reads it as it was before any
// change still under way: a change left by a writer that is gone is undone first (when
// this reader may write the book), else read around (BookJournal.h). Readers share the
// book's lock until the end of the book is reached (or the reader goes), so no change
// moves records under them; a change under way is waited for, at most
// kBookLockTimeout, and then read around. A writer in the same thread must finish (or
// drop) its readers first.
class BookReader {
public:
    static constexpr size_t kBatchRecords = 4096;

    explicit BookReader(const char* fileName = kBookFileName);
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // The next records in file order; empty at the end of the book.
    std::span<const NoteRecord> next();
    // The book's size in bytes when it was opened, without a change under way; 0 for a
    // missing one.
    uint64_t size() const { return size_; }

private:
    [[noreturn]] void fail(int error);
    uint64_t currentSize();
    void holdStill();
    void settleChange();
    bool undoLeftChange();
    void putBackOverwritten(char* bytes, size_t count);

    const char* fileName_;
    bool mayNotWrite_ = false;  // found so when a change left unfinished was to be undone
    int fd_ = -1;
    uint64_t size_ = 0;
    NoteRecord buffer_[kBatchRecords];
    size_t handedOut_ = 0;  // records of the last batch, at the buffer's front
    size_t carried_ = 0;    // bytes of a started record that follow them
    uint64_t consumed_ = 0; // bytes read from the file so far
    std::vector<BookJournal::Segment> overlay_;  // bytes a change under way overwrote
};

// For a command given a book to read (an export, a find): a book that is not there is a
// mistake in its name, not an empty book as BookReader takes it. Throws EInOutError
// "Файл X не существует" when no file of that name exists; anything else at the name is
// left for BookReader to judge.
void requireBook(const char* fileName);

// Calls visit(const NoteRecord&) for each record of the book in file order. When visit
// throws, the reading stops there and the file is closed before the error goes on.
template <class Visitor>
void forEachRecord(Visitor&& visit)
{
    BookReader reader;
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        for (const NoteRecord& record : batch) visit(record);
}
