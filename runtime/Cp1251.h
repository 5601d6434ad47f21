#pragma once
// Windows-1251, the code page of the book's text, to and from Unicode (UTF-16).
// The tables are made once from the C library's iconv.

#include <optional>
#include <string>
#include <string_view>

namespace cp1251 {

// U+FFFD for the one byte the code page leaves undefined.
char16_t toUnicode(unsigned char byte) noexcept;
// The 256 characters of the code page by byte, for converting text in bulk.
const char16_t* unicodeTable() noexcept;

void appendUnicode(std::u16string& out, std::string_view bytes);
std::u16string toUnicode(std::string_view bytes);

// The code page's byte of every UTF-16 unit, 0 for a unit it has none for (and for U+0000),
// for converting text in bulk.
const unsigned char* byteTable() noexcept;

// Whether the character has a byte in the code page.
bool representable(char16_t ch) noexcept;

// nullopt when any character has no byte in the code page.
std::optional<std::string> fromUnicode(std::u16string_view text);

} // namespace cp1251
