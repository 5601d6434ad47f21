#include "ByteSpelling.h"

#include "TextBuffer.h"
#include "Utf8.h"
#include "runtime/Cp1251.h"

#include <cstring>
#include <stdexcept>

ByteSpelling::ByteSpelling(const std::function<std::string(unsigned char, std::string)>& respell)
{
    const char16_t* unicode = cp1251::unicodeTable();
    for (unsigned b = 0; b < 256; ++b) {
        std::string plain;
        utf8::append(plain, unicode[b]);
        const std::string spelled = respell(static_cast<unsigned char>(b), plain);
        if (spelled.size() > text_[b].size()) throw std::logic_error("byte spelling too long");
        std::memcpy(text_[b].data(), spelled.data(), spelled.size());
        length_[b] = static_cast<uint8_t>(spelled.size());
    }
}

void ByteSpelling::append(TextBuffer& out, std::string_view bytes) const
{
    char* const start = out.room(bytes.size() * 8);
    char* dst = start;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(dst, text_[b].data(), 8);
        dst += length_[b];
    }
    out.grow(static_cast<size_t>(dst - start));
}

bool ByteSpelling::appendMarking(TextBuffer& out, std::string_view bytes,
                                 const std::array<bool, 256>& marked) const
{
    char* const start = out.room(bytes.size() * 8);
    char* dst = start;
    bool any = false;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(dst, text_[b].data(), 8);
        dst += length_[b];
        any |= marked[b];
    }
    out.grow(static_cast<size_t>(dst - start));
    return any;
}

void ByteSpelling::append(std::string& out, std::string_view bytes) const
{
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(text_[b].data(), length_[b]);
    }
}

const ByteSpelling& ByteSpelling::plain()
{
    static const ByteSpelling spelling([](unsigned char, std::string plain) { return plain; });
    return spelling;
}
