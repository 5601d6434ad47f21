#pragma once
// NoteBook.dat in the working directory: the records back to back, in the order added.

#include "NoteRecord.h"

#include <cstdint>
#include <span>

inline constexpr char kBookFileName[] = "NoteBook.dat";

// Adds the record at the end of the book, creating the file when it is missing.
// Either the whole record is stored and synced, or the book is left as it was and
// EInOutError says why. An incomplete tail left by a file made elsewhere is cut
// first, so the new record starts on a record boundary.
void appendRecord(const NoteRecord& record);

// Reads the book in large blocks and hands out the complete records; an incomplete
// tail is never handed out. A missing or unreadable book reads as empty.
// It opens the file read-only and never changes it.
// Its block is part of the object, 320 KiB, meant to live on the stack of the command:
// stack pages stay mapped from one command to the next, while a block from the heap
// would be mapped and faulted in afresh for every reading of the book.
class BookReader {
public:
    static constexpr size_t kBatchRecords = 4096;

    explicit BookReader(const char* fileName = kBookFileName);
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // The next records in file order; empty at the end of the book.
    std::span<const NoteRecord> next();
    // The book's size in bytes when it was opened; 0 for a missing one.
    uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    NoteRecord buffer_[kBatchRecords];
    size_t handedOut_ = 0;  // records of the last batch, at the buffer's front
    size_t carried_ = 0;    // bytes of a started record that follow them
};

// Calls visit(const NoteRecord&) for each record of the book in file order. When visit
// throws, the reading stops there and the file is closed before the error goes on.
template <class Visitor>
void forEachRecord(Visitor&& visit)
{
    BookReader reader;
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        for (const NoteRecord& record : batch) visit(record);
}
