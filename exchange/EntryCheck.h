#pragma once
// Whether an imported entry can be stored in the book, and its record: stored as written,
// stored changed (with the change told), or refused (with the reason).

#include "ImportedEntry.h"
#include "store/NoteRecord.h"

#include <string>
#include <string_view>

// The record of the entry, or nullopt with what is wrong added to problems. An entry
// with problems from its reading gets none. What had to change to fit the book is added
// to changes:
// - a name with characters that Windows-1251 lacks gets them transliterated;
// - a phone longer than the field, or with such characters, is stored without its
//   blanks, hyphens, dots, slashes and brackets, when that makes it fit.
// Refused: a name or phone too long even so, a control character, text that is not UTF-8.
std::optional<NoteRecord> checkEntry(const ImportedEntry& entry, std::vector<Problem>& problems,
                                     std::vector<std::string>& changes);

// The phone without what people write between its digits: blanks, hyphens and dashes,
// dots, slashes and brackets (UTF-8 in, UTF-8 out). An imported phone that does not fit
// the book as written is stored so, and the main window's phone fields take a pasted
// phone so on the same condition.
std::string compactedPhone(std::string_view phone);

// The age in the text, read as the main window's age field reads it (TryStrToInt); when
// it is not one, a problem on that line instead.
void readAge(ImportedEntry& entry, std::string_view text, size_t line);

// How an unknown age is told: the birthday as written and why it gives no age.
std::string unknownAge(std::string_view birthday, const std::string& why);
