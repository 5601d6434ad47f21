#pragma once
// The rows of a CSV file as entries. The first row is the header: it names the columns
// (ФИО, Телефон, Возраст or name, phone, age, in any case; others are ignored) and tells
// the delimiter, a comma, a semicolon or a tab. Fields may be quoted as RFC 4180 has it.
// The text is UTF-8; a field that is not is read as Windows-1251, as spreadsheet
// programs save CSV on Russian Windows. The age goes through TryStrToInt, as the main
// window's age field does; an empty one counts as missing.

#include "ImportedEntry.h"
#include "InputLines.h"

#include <functional>

// Hands each row over as an entry, in file order. A header without a name column comes
// as an entry with only that problem, and nothing more of the file is read.
void readCsv(InputLines& in, const std::function<void(const ImportedEntry&)>& take);
