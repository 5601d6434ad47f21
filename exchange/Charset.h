#pragma once
// Text in any character set that the C library's iconv knows, made into UTF-8: how the
// vCard's CHARSET= and a CSV file's encoding are read.

#include <string>
#include <string_view>

namespace charset {

// Whether iconv converts from the named character set (any spelling iconv accepts).
bool known(std::string_view name);

// The bytes, in the named character set, as UTF-8 appended to out. false when the name
// is unknown to iconv or the bytes are not valid in it; out is then left as it was.
bool toUtf8(std::string_view name, std::string_view bytes, std::string& out);

} // namespace charset
