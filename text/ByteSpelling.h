#pragma once
// The book's Windows-1251 bytes written out as UTF-8 by a table of 256 spellings, one
// per byte, made once from the code page's own table. A format changes the spelling of
// the bytes it must escape; everything else is the byte's character in UTF-8, and a byte
// the code page leaves undefined is U+FFFD.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TextBuffer;

class ByteSpelling {
public:
    // respell(byte, its UTF-8) gives the byte's spelling in the format.
    explicit ByteSpelling(const std::function<std::string(unsigned char, std::string)>& respell);

    void append(TextBuffer& out, std::string_view bytes) const;
    // As append, and whether any byte was one of marked (marked[byte] true).
    bool appendMarking(TextBuffer& out, std::string_view bytes, const std::array<bool, 256>& marked) const;
    void append(std::string& out, std::string_view bytes) const;

    // Every byte as its character, nothing escaped.
    static const ByteSpelling& plain();

private:
    // Eight bytes a spelling, so that each is copied whole in one move.
    std::array<std::array<char, 8>, 256> text_{};
    std::array<uint8_t, 256> length_{};
};

// The UTF-8 of U+FFFD, which stands for what a field must not carry as it is.
inline constexpr char kReplacement[] = "\xEF\xBF\xBD";
