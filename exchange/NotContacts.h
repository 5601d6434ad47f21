#pragma once
// Files that are no contacts at all, told before a reader takes them for vCard or CSV:
// an image or a program picked by mistake would otherwise be refused as a CSV file
// whose header names no column, which sends the user looking in the wrong place.

#include "text/InputLines.h"

#include <string>

// Why the file is not a contacts file, as the user is told it: "файл не похож на
// контакты (vCard или CSV): это изображение PNG" (or "это программа (ELF)", "это
// двоичные данные"...); "" when it may hold contacts. Decided by the file's signature,
// and by control characters that no text has (NUL bytes alone, the padding of a block
// or a hole at the end, make no file binary). Looks only at what the reader has read
// ahead; does not move the reading on.
std::string notContactsReason(const InputLines& in);
