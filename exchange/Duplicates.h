#pragma once
// Entries that are already in the book: the same name, phone and age as stored.

#include "store/NoteRecord.h"

#include <cstdint>
#include <span>
#include <vector>

// For each of the added records, whether it repeats one of the book's or an earlier one
// of the added; the bytes after a text's terminator carry no meaning. Time and memory
// grow in proportion to the records: they are sorted by a hash, never looked up at random.
std::vector<bool> repeatedRecords(std::span<const NoteRecord> book, std::span<const NoteRecord> added);

// The record with zero bytes after each text's terminator, as the import makes its own:
// a record from a file made elsewhere may carry anything there.
NoteRecord withCleanTails(const NoteRecord& record);
