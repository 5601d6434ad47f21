/*
 * Converts between code page bytes and UTF-16 units by table lookup. The first call to any
 * function here builds both directions by putting the 256 bytes through iconv one at a time; later
 * calls only read the shared tables. Text going to Unicode always succeeds, while text coming back
 * is refused as a whole if one unit has no byte.
 */
#include "Cp1251.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace cp1251 {
namespace {

struct Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 65536> fromUnicode{};
    // Tells U+0000, which really maps to byte 0, from a unit that has no byte and also holds 0 in
    // fromUnicode.
    std::array<bool, 65536> defined{};

    Tables()
    {
        // Naming the byte order keeps iconv from putting a byte order mark before the character.
        iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert from CP1251");
        for (unsigned b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            // Back to the initial state, so that a byte that failed leaves nothing behind for the
            // next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            // A byte the code page does not define (or one that needs two UTF-16 units,
            // which no byte of it does) is shown as the replacement character.
            if (rc == static_cast<size_t>(-1) || sizeof out - outLeft != 2) {
                toUnicode[b] = u'\uFFFD';
                continue;
            }
            // Low byte first: 0x10 then 0x04 gives U+0410.
            const char16_t ch = static_cast<char16_t>(out[0] | (out[1] << 8));
            toUnicode[b] = ch;
            fromUnicode[ch] = static_cast<unsigned char>(b);
            defined[ch] = true;
        }
        iconv_close(cd);
    }
};

const Tables& tables()
{
    static const Tables instance;
    return instance;
}

} // namespace

char16_t toUnicode(unsigned char byte) noexcept
{
    return tables().toUnicode[byte];
}

const char16_t* unicodeTable() noexcept
{
    return tables().toUnicode.data();
}

void appendUnicode(std::u16string& out, std::string_view bytes)
{
    const auto& table = tables().toUnicode;
    const size_t start = out.size();
    out.resize(start + bytes.size());
    char16_t* dst = out.data() + start;
    for (char c : bytes) *dst++ = table[static_cast<unsigned char>(c)];
}

std::u16string toUnicode(std::string_view bytes)
{
    std::u16string out;
    appendUnicode(out, bytes);
    return out;
}

const unsigned char* byteTable() noexcept
{
    return tables().fromUnicode.data();
}

bool representable(char16_t ch) noexcept
{
    return tables().defined[ch];
}

std::optional<std::string> fromUnicode(std::u16string_view text)
{
    const Tables& t = tables();
    std::string out;
    out.reserve(text.size());
    for (char16_t ch : text) {
        // Surrogate halves are never defined, so a character beyond U+FFFF is refused too.
        if (!t.defined[ch]) return std::nullopt;
        out += static_cast<char>(t.fromUnicode[ch]);
    }
    return out;
}

} // namespace cp1251
