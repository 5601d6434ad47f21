#include "ListingText.h"

#include "Listing.h"
#include "runtime/Cp1251.h"
#include "runtime/LargePages.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// A line break, both fields unterminated in a file made elsewhere, both labels and the
// longest age.
constexpr size_t kLongestLine = 1 + sizeof(NoteRecord::fio) + kLongestLabel +
                                sizeof(NoteRecord::tel) + kLongestLabel + kLongestAge;

// The characters the window shows for the bytes of a field: the code page's, from the
// table made from iconv, except that a control byte shows as its Unicode picture
// (U+2401-U+241F, U+2421 for DEL), so that a line break or a tab in a field made elsewhere
// can never split an entry's line or shift its columns.
struct ShownCharacters {
    char16_t byByte[256];

    ShownCharacters()
    {
        const char16_t* table = cp1251::unicodeTable();
        for (unsigned b = 0; b < 256; ++b) byByte[b] = table[b];
        for (unsigned b = 0x01; b < 0x20; ++b) byByte[b] = static_cast<char16_t>(0x2400 + b);
        byByte[0x7F] = u'\u2421';
    }
};

// Writes a line into the room the text has made for it.
struct Utf16Line {
    char16_t* out;

    void field(std::string_view bytes)
    {
        static const ShownCharacters shown;
        for (const char byte : bytes) *out++ = shown.byByte[static_cast<unsigned char>(byte)];
    }
    void label(std::u16string_view text)
    {
        std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
        out += text.size();
    }
    void digits(std::string_view text)
    {
        for (const char digit : text) *out++ = static_cast<char16_t>(digit);
    }
};

// Takes a line's fields one by one, each through the same characters as the line's.
struct EntryFields {
    ShownEntry& entry;
    bool nameDone = false;

    void field(std::string_view bytes)
    {
        std::u16string& text = nameDone ? entry.tel : entry.fio;
        nameDone = true;
        text.resize(bytes.size());
        Utf16Line{text.data()}.field(bytes);
    }
    void label(std::u16string_view) {}
    void digits(std::string_view text) { entry.vozr.assign(text.begin(), text.end()); }
};

// Small texts from the heap, large ones in pages of their own.
using TextPages = LargePageAllocator<char16_t>;

} // namespace

ListingText::ListingText(ListingText&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      lines_(std::exchange(other.lines_, 0)),
      entries_(std::move(other.entries_))
{
}

ListingText& ListingText::operator=(ListingText&& other) noexcept
{
    if (this != &other) {
        TextPages().deallocate(buffer_, capacity_);
        buffer_ = std::exchange(other.buffer_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        lines_ = std::exchange(other.lines_, 0);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

ListingText::~ListingText()
{
    TextPages().deallocate(buffer_, capacity_);
}

void ListingText::reserveLines(uint64_t lines)
{
    grow(size_ + lines * kLongestLine);
    entries_.reserve(entries_.size() + lines);
}

void ListingText::grow(size_t needed)
{
    if (needed <= capacity_) return;
    const size_t capacity = std::max(needed, capacity_ * 2);
    const size_t bytes = capacity * sizeof(char16_t);
    if (buffer_ && capacity_ * sizeof(char16_t) >= kLargeFrom) {
        // Pages of its own move to the larger room without being copied.
        buffer_ = static_cast<char16_t*>(remapPages(buffer_, capacity_ * sizeof(char16_t), bytes));
        capacity_ = capacity;
        return;
    }
    // Left uninitialised on purpose: only what is written ever becomes resident.
    char16_t* bigger = TextPages().allocate(capacity);
    if (size_ > 0) std::memcpy(bigger, buffer_, size_ * sizeof(char16_t));
    TextPages().deallocate(buffer_, capacity_);
    buffer_ = bigger;
    capacity_ = capacity;
}

void ListingText::add(const NoteRecord& record)
{
    if (capacity_ - size_ < kLongestLine) grow(size_ + kLongestLine);
    char16_t* const start = buffer_ + size_;
    Utf16Line line{start};
    if (lines_ > 0) *line.out++ = u'\n';
    writeRecordLine(record, line);
    size_ += static_cast<size_t>(line.out - start);
    ++lines_;
}

void ListingText::add(const NoteRecord& record, uint64_t index)
{
    entries_.push_back({index, record});
    add(record);
}

ShownEntry shownEntry(const NoteRecord& record)
{
    ShownEntry entry;
    EntryFields fields{entry};
    writeRecordLine(record, fields);
    return entry;
}

void ListingText::addLines(ListedEntries entries)
{
    grow(size_ + entries.size() * kLongestLine);
    for (const ReadRecord& entry : entries) add(entry.record);
    if (entries_.empty())
        entries_ = std::move(entries);
    else
        entries_.insert(entries_.end(), entries.begin(), entries.end());
}

void ListingText::addBlankLine()
{
    if (capacity_ - size_ < 1) grow(size_ + kLongestLine);
    if (lines_ > 0) buffer_[size_++] = u'\n';
    ++lines_;
}

void listAll(ListingText& lines)
{
    BookReader reader;
    lines.reserveLines(reader.size() / kRecordSize);
    uint64_t index = 0;
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        for (const NoteRecord& record : batch) lines.add(record, index++);
}
