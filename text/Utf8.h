#pragma once
// UTF-8, the text of the files the book is exchanged through.

#include "TextBuffer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

void append(std::string& out, char32_t ch);

// The UTF-16 text in UTF-8, a pair of surrogates as its one character; a surrogate
// without its other half, which no character is, as U+FFFD.
void appendUtf16(TextBuffer& out, std::u16string_view text);

// The character that starts at text[at], and at moved past it;
inline constexpr char32_t kInvalid = 0xFFFFFFFF;
// kInvalid for a malformed, overlong or surrogate sequence (at then moves one byte on).
char32_t next(std::string_view text, size_t& at) noexcept;

bool valid(std::string_view text) noexcept;

// Whether the text is ASCII alone: the same in UTF-8 and in every code page a card or a
// CSV file names.
inline bool ascii(std::string_view text) noexcept
{
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

// Whether the byte continues a sequence rather than starting a character.
inline bool continuation(unsigned char byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}

} // namespace utf8
