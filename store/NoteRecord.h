#pragma once
// One entry of the book, laid out byte for byte as it is stored in NoteBook.dat.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

struct NoteRecord {
    char fio[60];  // full name, Windows-1251, ends at its first zero byte
    char tel[16];  // phone as typed, Windows-1251, ends at its first zero byte
    int32_t vozr;  // age in years, little-endian
};

static_assert(sizeof(NoteRecord) == 80);
static_assert(offsetof(NoteRecord, fio) == 0);
static_assert(offsetof(NoteRecord, tel) == 60);
static_assert(offsetof(NoteRecord, vozr) == 76);
static_assert(std::is_trivially_copyable_v<NoteRecord> && std::is_standard_layout_v<NoteRecord>);
static_assert(std::endian::native == std::endian::little,
              "records are read and written as raw bytes, so vozr is only little-endian "
              "on a little-endian machine");

inline constexpr size_t kRecordSize = sizeof(NoteRecord);
inline constexpr size_t kFioCapacity = sizeof(NoteRecord::fio) - 1;
inline constexpr size_t kTelCapacity = sizeof(NoteRecord::tel) - 1;

// A text field up to its first zero byte, or the whole field when a file made
// elsewhere has none.
template <size_t N>
std::string_view fieldText(const char (&field)[N]) noexcept
{
    const void* end = std::memchr(field, '\0', N);
    return {field, end ? static_cast<size_t>(static_cast<const char*>(end) - field) : N};
}

// A record of these Windows-1251 texts, each followed by zero bytes to its field's end.
// Throws Exception when a text does not fit its field.
NoteRecord makeRecord(std::string_view fio, std::string_view tel, int32_t vozr);

// The record for an addition, from the three texts of the entry fields: the name and
// phone unchanged, the age through StrToInt (which throws EConvertError).
NoteRecord buildRecord(std::string_view fio, std::string_view tel, std::string_view vozrText);
