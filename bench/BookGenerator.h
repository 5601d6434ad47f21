#pragma once
// Books of made-up but realistic entries for the benchmarks: the same count always gives
// the same entries, byte for byte, on any machine.

#include "store/NoteRecord.h"

#include <cstdint>
#include <string>

struct GeneratedBook {
    std::string book;      // NoteBook.dat
    std::string textFile;  // the same entries as UTF-8 lines "name<TAB>phone<TAB>age"
    std::string somePhone; // the phone of the entry in the middle, as typed (ASCII)
};

// The entry number index of the generated books.
NoteRecord generatedRecord(uint64_t index);

// Writes the book of count entries, and its text twin, into folder (created when missing);
// files already there with the right size are kept. everyoneAged, when not negative,
// gives every entry that age instead of a varied one.
GeneratedBook generateBook(const std::string& folder, uint64_t count, int everyoneAged = -1);
