#pragma once
// The listing as the window shows it: the lines of the records in UTF-16, one after
// another with a line break between them and none at the end. A control byte in a field
// shows as a visible stand-in, so every entry is exactly one line. Beside the lines it
// keeps, for the lines added with their place in the book, which entry each stands for.

#include "runtime/LargePages.h"
#include "store/BookChange.h"
#include "store/NoteRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The entries of a listing's lines, in their order: 88 bytes a line, in pages of their own
// when many (a million lines fault in far faster so).
using ListedEntries = std::vector<ReadRecord, LargePageAllocator<ReadRecord>>;

class ListingText {
public:
    ListingText() = default;
    ListingText(ListingText&& other) noexcept;
    ListingText& operator=(ListingText&& other) noexcept;
    ~ListingText();

    // Makes room for this many more lines, so that adding them never moves the text.
    void reserveLines(uint64_t lines);
    // Adds the record's line.
    void add(const NoteRecord& record);
    // Adds the record's line and remembers it as the entry at this place in the book: the
    // nth line added so is entries()[n].
    void add(const NoteRecord& record, uint64_t index);
    // Adds the line of each entry, in the order given, and keeps the entries as those
    // lines' entries, as add(record, index) does for one.
    void addLines(ListedEntries entries);
    // Adds an empty line, which stands for no entry: an entry's line is never empty.
    void addBlankLine();

    std::u16string_view text() const { return {buffer_, size_}; }
    uint64_t lines() const { return lines_; }
    // The entries of the lines added with their place, in the order added; taken away,
    // they are no longer the listing's.
    const ListedEntries& entries() const { return entries_; }
    ListedEntries takeEntries() { return std::move(entries_); }

private:
    void grow(size_t needed);

    // Not a std::u16string: growing one fills the new room with zeros, and for a
    // million lines that touches hundreds of megabytes that are about to be written anyway.
    char16_t* buffer_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    uint64_t lines_ = 0;
    ListedEntries entries_;
};

// The name, the phone and the age of the record's line, each as the window shows it,
// without the labels between them: the printed listing sets them in columns of its own.
struct ShownEntry {
    std::u16string fio, tel, vozr;
};
ShownEntry shownEntry(const NoteRecord& record);

// The Read command: adds the line of every record of the book to lines, in file order,
// with its place in the book, reading the whole book in one go. Throws EInOutError when
// the book cannot be read.
void listAll(ListingText& lines);
