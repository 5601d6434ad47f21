#pragma once
// The whole book, entry by entry in file order, written out in an exchange format.

#include "OutputFile.h"

#include <cstdint>

enum class ExportFormat { VCard, Csv };

// Reads the book in batches, so memory stays the same however large it is, and writes
// every entry to the output; the caller then commits it (OutputFile::commit), holding
// interruptions over the commit and what it says of it. A missing book is an error here
// (EInOutError), not an empty export. The number of entries.
uint64_t exportBook(const char* bookName, ExportFormat format, OutputFile& output);
