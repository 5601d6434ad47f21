#pragma once
// The character set of a file's text, decided once for the whole file: a CSV file's
// fields, and a vCard's values that no CHARSET= names a set for, are read in it.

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

// The code page of the lines of a file that are not UTF-8, judged from those lines alone
// as csvEncoding judges a sample (uchardet and the weighing of Russian code pages); empty
// when every line is UTF-8 or a byte-order mark said the text is Unicode; "UTF-8" when
// the file holds more characters of UTF-8 beyond ASCII than places that are not (as
// csvEncoding weighs them: the values there are refused, not garbled). A vCard is
// read so: old phone software on Windows writes its cards in Windows-1251 and says so
// nowhere, while a card the sync changed holds new lines in UTF-8 and ASCII beside the
// old ones, and those must not tip the judgement of the old. Called before the first line
// is read; does not move the reading on.
std::string oddLinesCodePage(InputLines& in);

// The code page of a text that is not UTF-8, judged as oddLinesCodePage judges the lines.
std::string codePageOfText(std::string_view text);
