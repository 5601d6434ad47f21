#pragma once
// The whole book, entry by entry in file order, written out in an exchange format.

#include "OutputFile.h"

#include <cstdint>
#include <string>

enum class ExportFormat { VCard, Csv };

// Reads the book in batches, so memory stays the same however large it is, and writes
// every entry to the output; the caller then commits it (OutputFile::commit), holding
// interruptions over the commit and what it says of it. A missing book is an error here
// (EInOutError), not an empty export. The number of entries.
uint64_t exportBook(const char* bookName, ExportFormat format, OutputFile& output);

// The whole export, as the export command and the window make it: refuses an output that
// is the book itself, by any name or link (or a standard output, "", that goes into it),
// writes every entry and commits the output. The number of entries. Throws EInOutError
// with the output left as it was.
uint64_t exportBookTo(const std::string& book, ExportFormat format, const std::string& output);
