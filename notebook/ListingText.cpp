#include "ListingText.h"

#include "platform/Cp1251.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::u16string_view kTelLabel = u"\tТел: ";
constexpr std::u16string_view kVozrLabel = u"\tВозраст: ";

// A line break, both fields unterminated in a file made elsewhere, both labels and the
// longest age.
constexpr size_t kLongestLine = 1 + sizeof(NoteRecord::fio) + kTelLabel.size() +
                                sizeof(NoteRecord::tel) + kVozrLabel.size() + 11;

template <size_t N>
char16_t* putField(char16_t* out, const char (&field)[N], const char16_t* table)
{
    // Eight bytes a step while none of them is the terminator: the per-byte test of a
    // plain loop costs as much as the conversion itself.
    static_assert(N % 8 == 0 || N == 60);
    size_t i = 0;
    for (; i + 8 <= N; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, field + i, 8);
        if ((chunk - 0x0101010101010101ull) & ~chunk & 0x8080808080808080ull) break;
        for (size_t k = 0; k < 8; ++k) out[i + k] = table[static_cast<unsigned char>(field[i + k])];
    }
    for (; i < N && field[i] != '\0'; ++i) out[i] = table[static_cast<unsigned char>(field[i])];
    return out + i;
}

char16_t* putText(char16_t* out, std::u16string_view text)
{
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    return out + text.size();
}

// From this size on the text gets pages of its own, in huge pages where the system
// allows: a million lines are some 100 MB, and faulting them in 4 KiB pages costs far
// more than writing them.
constexpr size_t kMappedFrom = size_t{4} << 20;

char16_t* allocate(size_t capacity)
{
    const size_t bytes = capacity * sizeof(char16_t);
    if (bytes < kMappedFrom) return static_cast<char16_t*>(::operator new(bytes));
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    ::madvise(pages, bytes, MADV_HUGEPAGE);  // only advice: without it the text still works
    return static_cast<char16_t*>(pages);
}

void release(char16_t* buffer, size_t capacity) noexcept
{
    if (!buffer) return;
    const size_t bytes = capacity * sizeof(char16_t);
    if (bytes < kMappedFrom)
        ::operator delete(buffer);
    else
        ::munmap(buffer, bytes);
}

} // namespace

ListingText::ListingText(ListingText&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      lines_(std::exchange(other.lines_, 0))
{
}

ListingText& ListingText::operator=(ListingText&& other) noexcept
{
    if (this != &other) {
        release(buffer_, capacity_);
        buffer_ = std::exchange(other.buffer_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        lines_ = std::exchange(other.lines_, 0);
    }
    return *this;
}

ListingText::~ListingText()
{
    release(buffer_, capacity_);
}

void ListingText::reserveLines(uint64_t lines)
{
    grow(size_ + lines * kLongestLine);
}

void ListingText::grow(size_t needed)
{
    if (needed <= capacity_) return;
    const size_t capacity = std::max(needed, capacity_ * 2);
    const size_t bytes = capacity * sizeof(char16_t);
    if (buffer_ && capacity_ * sizeof(char16_t) >= kMappedFrom) {
        // Pages of its own move to the larger room without being copied.
        void* moved = ::mremap(buffer_, capacity_ * sizeof(char16_t), bytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) throw std::bad_alloc();
        ::madvise(moved, bytes, MADV_HUGEPAGE);
        buffer_ = static_cast<char16_t*>(moved);
        capacity_ = capacity;
        return;
    }
    // Left uninitialised on purpose: only what is written ever becomes resident.
    char16_t* bigger = allocate(capacity);
    if (size_ > 0) std::memcpy(bigger, buffer_, size_ * sizeof(char16_t));
    release(buffer_, capacity_);
    buffer_ = bigger;
    capacity_ = capacity;
}

void ListingText::add(const NoteRecord& record)
{
    if (capacity_ - size_ < kLongestLine) grow(size_ + kLongestLine);
    const char16_t* table = cp1251::unicodeTable();
    char16_t* const start = buffer_ + size_;
    char16_t* out = start;
    if (lines_ > 0) *out++ = u'\n';
    out = putField(out, record.fio, table);
    out = putText(out, kTelLabel);
    out = putField(out, record.tel, table);
    out = putText(out, kVozrLabel);
    char age[11];
    const char* ageEnd = std::to_chars(std::begin(age), std::end(age), record.vozr).ptr;
    for (const char* digit = age; digit != ageEnd; ++digit) *out++ = static_cast<char16_t>(*digit);
    size_ += static_cast<size_t>(out - start);
    ++lines_;
}

ListingText listBook()
{
    ListingText listing;
    BookReader reader;
    listing.reserveLines(reader.size() / kRecordSize);
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        for (const NoteRecord& record : batch) listing.add(record);
    return listing;
}
