#pragma once
// The book as CSV (RFC 4180) for spreadsheet programs: UTF-8 with a byte-order mark,
// CRLF, comma-separated, the header ФИО,Телефон,Возраст.

#include "store/NoteRecord.h"

#include <string>

namespace csv {

// The byte-order mark and the header row.
void appendHeader(std::string& out);
void appendRow(std::string& out, const NoteRecord& record);

} // namespace csv
