#include "ByteSpelling.h"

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
        // A longer spelling would overrun its slot and break the appends, which reserve eight
        // bytes for each input byte.
        if (spelled.size() > text_[b].size()) throw std::logic_error("byte spelling too long");
        std::memcpy(text_[b].data(), spelled.data(), spelled.size());
        length_[b] = static_cast<uint8_t>(spelled.size());
    }
}

void ByteSpelling::append(std::string& out, std::string_view bytes) const
{
    // At most six bytes a byte: size once, write through a pointer, trim at the end.
    const size_t start = out.size();
    out.resize(start + bytes.size() * 6);
    char* dst = out.data() + start;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(dst, text_[b].data(), 6);
        dst += length_[b];
    }
    out.resize(static_cast<size_t>(dst - out.data()));
}

const ByteSpelling& ByteSpelling::plain()
{
    // Built at the first call and kept until the program ends.
    static const ByteSpelling spelling([](unsigned char, std::string plain) { return plain; });
    return spelling;
}
