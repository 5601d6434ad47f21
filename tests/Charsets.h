#pragma once
// Test text in the character sets other programs write, made by the C library's iconv
// rather than by tables of bytes.

#include <iconv.h>
#include <stdexcept>
#include <string>

// The bytes of UTF-8 text in another character set, through the C library's own
// converter. "\uFEFF" at the start comes out as that character set's byte-order mark.
inline std::string inCharset(const char* charset, const std::string& utf8)
{
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument(std::string("no charset ") + charset);
    std::string in = utf8, out(utf8.size() * 4 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    const size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Some converters (Windows-1258's, say) hold the last character back until flushed.
    const size_t flushed = ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || flushed == static_cast<size_t>(-1))
        throw std::invalid_argument(std::string("not ") + charset + ": " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}
