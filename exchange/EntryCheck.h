#pragma once
// Whether an imported entry can be stored in the book as it is, and its record.

#include "ImportedEntry.h"
#include "store/NoteRecord.h"

#include <string_view>

// The record of the entry, or nullopt with what is wrong added to problems: a name or
// phone too long for its field, a character the code page lacks, a control character,
// text that is not UTF-8. An entry with problems from its reading gets none.
std::optional<NoteRecord> checkEntry(const ImportedEntry& entry, std::vector<Problem>& problems);

// The age in the text, read as the main window's age field reads it (TryStrToInt); when
// it is not one, a problem on that line instead.
void readAge(ImportedEntry& entry, std::string_view text, size_t line);
