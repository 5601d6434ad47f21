#pragma once
// Text in any character set that the C library's iconv knows, made into UTF-8: how the
// vCard's CHARSET= and a CSV file's encoding are read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace charset {

// Whether iconv converts from the named character set (any spelling iconv accepts).
bool known(std::string_view name);

// The bytes, in the named character set, as UTF-8 appended to out. false when the name
// is unknown to iconv or the bytes are not valid in it; out is then left as it was.
bool toUtf8(std::string_view name, std::string_view bytes, std::string& out);

// Where bytes stop being text in a character set: the offset of the first byte that is
// not, and whether it only starts a character that the end of the bytes cuts short.
struct Flaw {
    size_t at = 0;
    bool cut = false;
};

// The first flaw of the bytes in the named set, nullopt when they are all text in it
// (or when iconv does not know the name).
std::optional<Flaw> firstFlaw(std::string_view name, std::string_view bytes);

// The flaw in words, naming the byte and the set: "неверный байт 0xFF в кодировке
// UTF-8", or for a cut character "обрывается посреди символа в кодировке UTF-8 (байт 0xD0)".
std::string flawText(std::string_view name, std::string_view bytes, const Flaw& flaw);

} // namespace charset
