#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {

void append(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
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
