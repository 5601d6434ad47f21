#pragma once
// Entries from vCard and CSV files, checked and turned into the book's records, to be
// appended in one go only when every one of them is good (or the bad ones are skipped).

#include "VCardReader.h"
#include "runtime/LargePages.h"
#include "store/NoteRecord.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImportBatch {
    std::vector<NoteRecord, LargePageAllocator<NoteRecord>> records;  // the good entries, in order
    std::vector<std::string> problems;  // "file:line: what is wrong", in the order found
    uint64_t badEntries = 0;
    uint64_t withoutAge = 0;            // good entries whose file gave no age: stored as 0
};

// Reads the file ("-" for the standard input), vCard when its first line that is not
// blank opens a card, else CSV, and adds its entries to the batch. Throws EInOutError
// when the file cannot be read.
void importFile(const std::string& fileName, const CalendarDay& today, ImportBatch& batch);
