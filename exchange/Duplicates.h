#pragma once
// Entries that are already in the book: the same name, phone and age as stored.

#include "store/NoteRecord.h"

#include <cstdint>
#include <span>
#include <vector>

// A hash of all of the record's bytes.
uint32_t recordHash(const NoteRecord& record);

// For each of the added records, whether it repeats one of the book's or an earlier one
// of the added; the bytes after a text's terminator carry no meaning (the added records
// have zero bytes there, and so must the book's: see withCleanTails). addedHashes are
// the added records' recordHash. Time and memory grow in proportion to the records: they
// are grouped by their hash, and only a group's small table is looked up at random.
std::vector<bool> repeatedRecords(std::span<const NoteRecord> book, std::span<const NoteRecord> added,
                                  std::span<const uint32_t> addedHashes);

// The record with zero bytes after each text's terminator, as the import makes its own:
// a record from a file made elsewhere may carry anything there.
NoteRecord withCleanTails(const NoteRecord& record);
