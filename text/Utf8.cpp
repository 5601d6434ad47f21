#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {

namespace {

// Writes the character's bytes at out, at most four; how many.
size_t encode(char32_t ch, char* out) noexcept
{
    if (ch < 0x80) {
        out[0] = static_cast<char>(ch);
        return 1;
    }
    if (ch < 0x800) {
        out[0] = static_cast<char>(0xC0 | (ch >> 6));
        out[1] = static_cast<char>(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (ch >> 12));
        out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (ch >> 18));
    out[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (ch & 0x3F));
    return 4;
}

bool highSurrogate(char32_t unit) noexcept
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool lowSurrogate(char32_t unit) noexcept
{
    return unit >= 0xDC00 && unit < 0xE000;
}

} // namespace

void append(std::string& out, char32_t ch)
{
    char bytes[4];
    out.append(bytes, encode(ch, bytes));
}

void appendUtf16(TextBuffer& out, std::u16string_view text)
{
    // Three bytes a unit at most: a pair of two units makes four.
    char* const start = out.room(text.size() * 3);
    char* at = start;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        if (ch < 0x80) {
            *at++ = static_cast<char>(ch);
            continue;
        }
        if (highSurrogate(ch) && i + 1 < text.size() && lowSurrogate(text[i + 1]))
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (highSurrogate(ch) || lowSurrogate(ch))
            ch = 0xFFFD;
        at += encode(ch, at);
    }
    out.grow(static_cast<size_t>(at - start));
}

char32_t next(std::string_view text, size_t& at) noexcept
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    char32_t ch = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, ch = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, ch = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, ch = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return kInvalid;
    }
    if (text.size() - at < length) {
        ++at;
        return kInvalid;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!continuation(byte(at + i))) {
            ++at;
            return kInvalid;
        }
        ch = (ch << 6) | (byte(at + i) & 0x3F);
    }
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ++at;
        return kInvalid;
    }
    at += length;
    return ch;
}

bool valid(std::string_view text) noexcept
{
    for (size_t at = 0; at < text.size();) {
        // Eight ASCII bytes at a time, then the two-byte letters of most alphabets.
        if (text.size() - at >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                at += 8;
                continue;
            }
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
        } else if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() &&
                   continuation(static_cast<unsigned char>(text[at + 1]))) {
            at += 2;
        } else if (next(text, at) == kInvalid) {
            return false;
        }
    }
    return true;
}

} // namespace utf8
