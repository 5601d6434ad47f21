#pragma once
// The book as CSV (RFC 4180) for spreadsheet programs: UTF-8 with a byte-order mark,
// CRLF, comma-separated, the header ФИО,Телефон,Возраст. A name or phone that a
// spreadsheet could run as a formula gets an apostrophe in front (FormulaGuard.h).

#include "store/NoteRecord.h"
#include "text/TextBuffer.h"


namespace csv {

// The byte-order mark and the header row.
void appendHeader(TextBuffer& out);
void appendRow(TextBuffer& out, const NoteRecord& record);

} // namespace csv
