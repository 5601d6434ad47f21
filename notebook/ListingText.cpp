#include "ListingText.h"

#include "Listing.h"
#include "runtime/Cp1251.h"
#include "runtime/LargePages.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {


// A line break, both fields unterminated in a file made elsewhere, both labels and the
// longest age.
constexpr size_t kLongestLine = 1 + sizeof(NoteRecord::fio) + kTelLabel.size() +
                                sizeof(NoteRecord::tel) + kVozrLabel.size() + 11;

// Windows-1251 keeps ASCII as it is and has the 64 basic Cyrillic letters, А to я, at
// 0xC0-0xFF in Unicode's own order from U+0410: such bytes convert by arithmetic, many at
// a time. The table made from iconv says whether that holds.
bool cyrillicIsLinear(const char16_t* table)
{
    for (unsigned b = 0; b < 0x80; ++b)
        if (table[b] != b) return false;
    for (unsigned b = 0xC0; b < 0x100; ++b)
        if (table[b] != 0x350 + b) return false;
    return true;
}

#ifdef __SSE2__
// Converts the bytes of a field from at up to the first of: its terminator, limit, sixteen
// bytes on, or a byte of 0x80-0xBF, whose character lies elsewhere in Unicode and is for
// the caller to look up. Says how many it took and whether the field ended there. It may
// write up to sixteen characters, past what it took, into room the line has anyway.
size_t putSixteen(char16_t* out, const char* at, size_t limit, bool& ended)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    if (limit < 16) stops |= ~0u << limit;
    // As signed bytes, 0x80-0xBF are exactly those below -64.
    const unsigned odd = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC0)))));
    const unsigned end = stops ? static_cast<unsigned>(__builtin_ctz(stops)) : 16;
    const unsigned taken = odd ? std::min(end, static_cast<unsigned>(__builtin_ctz(odd))) : end;
    const __m128i cyrillic = _mm_cmplt_epi8(bytes, zero);  // 0xC0-0xFF among the bytes taken
    const __m128i shift = _mm_set1_epi16(0x350);
    const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(bytes, zero),
                                      _mm_and_si128(_mm_unpacklo_epi8(cyrillic, cyrillic), shift));
    const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(bytes, zero),
                                       _mm_and_si128(_mm_unpackhi_epi8(cyrillic, cyrillic), shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), high);
    ended = taken == end && end < 16 && end < limit;
    return taken;
}
#endif

// room: the bytes of the record from the field's start on, which a step of sixteen bytes
// may read; a step would read past the record is left to the plain loop.
template <size_t N>
char16_t* putField(char16_t* out, const char (&field)[N], size_t room, const char16_t* table,
                   bool linear)
{
    size_t i = 0;
#ifdef __SSE2__
    while (linear && i < N && i + 16 <= room) {
        bool ended = false;
        i += putSixteen(out + i, field + i, N - i, ended);
        if (ended) return out + i;
        if (i < N && static_cast<unsigned char>(field[i]) >= 0x80 &&
            static_cast<unsigned char>(field[i]) < 0xC0) {
            out[i] = table[static_cast<unsigned char>(field[i])];
            ++i;
        }
    }
#else
    (void)room;
    (void)linear;
#endif
    for (; i < N && field[i] != '\0'; ++i) out[i] = table[static_cast<unsigned char>(field[i])];
    return out + i;
}

char16_t* putText(char16_t* out, std::u16string_view text)
{
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    return out + text.size();
}

char16_t* allocate(size_t capacity)
{
    const size_t bytes = capacity * sizeof(char16_t);
    if (bytes < kLargeFrom) return static_cast<char16_t*>(::operator new(bytes));
    return static_cast<char16_t*>(mapPages(bytes));
}

void release(char16_t* buffer, size_t capacity) noexcept
{
    if (!buffer) return;
    const size_t bytes = capacity * sizeof(char16_t);
    if (bytes < kLargeFrom)
        ::operator delete(buffer);
    else
        unmapPages(buffer, bytes);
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
    if (buffer_ && capacity_ * sizeof(char16_t) >= kLargeFrom) {
        // Pages of its own move to the larger room without being copied.
        buffer_ = static_cast<char16_t*>(remapPages(buffer_, capacity_ * sizeof(char16_t), bytes));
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
    static const bool linear = cyrillicIsLinear(table);
    char16_t* const start = buffer_ + size_;
    char16_t* out = start;
    if (lines_ > 0) *out++ = u'\n';
    out = putField(out, record.fio, sizeof(NoteRecord), table, linear);
    out = putText(out, kTelLabel);
    out = putField(out, record.tel, sizeof(NoteRecord) - offsetof(NoteRecord, tel), table, linear);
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
