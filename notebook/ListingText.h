#pragma once
// The listing as the window shows it: the lines of the records in UTF-16, one after
// another with a line break between them and none at the end. A control byte in a field
// shows as a visible stand-in, so every entry is exactly one line.

#include "store/NoteRecord.h"

#include <cstdint>
#include <string_view>

class ListingText {
public:
    ListingText() = default;
    ListingText(ListingText&& other) noexcept;
    ListingText& operator=(ListingText&& other) noexcept;
    ~ListingText();

    // Makes room for this many more lines, so that adding them never moves the text.
    void reserveLines(uint64_t lines);
    void add(const NoteRecord& record);

    std::u16string_view text() const { return {buffer_, size_}; }
    uint64_t lines() const { return lines_; }

private:
    void grow(size_t needed);

    // Not a std::u16string: growing one fills the new room with zeros, and for a
    // million lines that touches hundreds of megabytes that are about to be written anyway.
    char16_t* buffer_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    uint64_t lines_ = 0;
};

// The Read command: adds the line of every record of the book to lines, in file order,
// reading the whole book in one go. Throws EInOutError when the book cannot be read.
void listAll(ListingText& lines);
