#pragma once
// The rows of a CSV file as entries. The first row is the header: it names the columns,
// as this program and other contact programs write them (ContactRoles), and tells the
// delimiter, a comma, a semicolon or a tab. Fields may be quoted as RFC 4180 has it. The
// file's character set is decided once for the whole file (text/FileEncoding.h).
//
// The name is a whole-name column when it is filled, else the name's parts in the book's
// order (family, given, additional), else vCard's N, else a nickname, organisation or
// e-mail column, which is told. The phone is the best of the phone columns by kind
// (preferred, mobile, voice; a fax or pager only when alone). The age is the book's own
// age column as it stands (read as the main window's age field reads it), else the full
// years since the birthday; a birthday that gives no usable age is told and leaves it
// unknown.
//
// What the book cannot hold of a row is counted by kind (ContactRoles: the columns' roles):
// the numbers beside the stored one, each once; each e-mail address, organisation and
// nickname but one that gave the name; the birthday; each address, in however many
// columns; each note and photo; the groups but Google's everyone's; every column of no
// role with a value. Labels of other columns and how a program files a contact are not.

#include "Birthday.h"
#include "ImportedEntry.h"
#include "text/InputLines.h"

#include <functional>

// Hands each row over as an entry, in file order. A header without a name column, or
// with phone columns none of which is understood, comes as one entry with only that
// problem, and nothing more of the file is read. Returns what the user is to be told of
// the file as a whole: columns that look like phones but are not understood, beside
// ones that are.
// nameLeftBehind: what the book cannot hold is named piece by piece, not only counted.
std::vector<Problem> readCsv(InputLines& in, const CalendarDay& today,
                             const std::function<void(const ImportedEntry&)>& take, bool nameLeftBehind = false);
