#pragma once
// The character set of a CSV file's text, decided once for the whole file.

#include "InputLines.h"

#include <string>

// "UTF-8" when a byte-order mark said so (or the file was UTF-16 or UTF-32, which
// InputLines hands out as UTF-8), when its first block holds more characters of UTF-8
// beyond ASCII than places that are not UTF-8, when the whole file is valid UTF-8, or
// when the look through it finds more such characters up to and in its sample than
// places that are not (the fields there are refused, not garbled); else the name iconv
// knows for what uchardet makes of it ("WINDOWS-1251", "KOI8-R", "IBM866",
// "SHIFT_JIS"...), and "WINDOWS-1251" when it cannot tell. Called before the first line
// is read; does not move the reading on.
std::string csvEncoding(InputLines& in);
