#pragma once
// Entries from vCard and CSV files, checked and turned into the book's records, to be
// appended in one go only when every one of them is good (or the bad ones are skipped).
// Each entry ends stored as written, stored changed with a warning, or refused with a
// reason; an empty one (no name, no phone, no age) is left out with a warning.

#include "Birthday.h"
#include "LeftBehind.h"
#include "runtime/LargePages.h"
#include "store/NoteRecord.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct ImportBatch {
    std::vector<NoteRecord, LargePageAllocator<NoteRecord>> records;  // the good entries, in order
    // What the user is told on stderr, "file:line: what", in the order found: the
    // problems of refused entries and the warnings of changed and left-out ones.
    struct Message {
        std::string text;
        size_t record = kNoRecord;  // the stored record a warning speaks of
        bool refusal = false;       // a reason an entry is refused, not a warning
    };
    static constexpr size_t kNoRecord = static_cast<size_t>(-1);
    std::vector<Message> messages;
    uint64_t badEntries = 0;
    uint64_t emptyEntries = 0;   // nothing to store: left out
    uint64_t duplicates = 0;     // already in the book or earlier in the files: left out

    // Of the records: those whose file gave no age (stored as 0), and those stored
    // differently from their source.
    uint64_t withoutAge() const { return count(kNoAge); }
    uint64_t changed() const { return count(kChanged); }

    // What is noted of a record, by its index; most have nothing, and are not listed.
    static constexpr uint8_t kNoAge = 1, kChanged = 2;
    std::vector<std::pair<size_t, uint8_t>> notes;
    // The hash of each record (Duplicates.h), taken while it is at hand.
    std::vector<uint32_t, LargePageAllocator<uint32_t>> hashes;

    // What the book cannot hold of the stored records' contacts (LeftBehind.h), counted by
    // kind: the other numbers, e-mail, addresses and the rest that stay in the files.
    // Refused, empty and duplicate entries count nothing.
    LeftBehindCounts leftBehind;
    // The summary's line of them, "Не перенесено в книжку: других телефонов 12, адресов
    // эл. почты 120, …", or "" when nothing is left behind.
    std::string leftBehindSummary() const;

    // Each stored contact's own, piece by piece, in file order: kept only when
    // keepLeftBehind is set before the reading, as a million contacts' would fill memory
    // for nothing when no one asks.
    bool keepLeftBehind = false;
    struct LeftBehindEntry {
        size_t record = kNoRecord;  // the stored record it is of
        std::string where;          // "file:line" of the contact
        std::vector<LeftBehindItem> items;  // in the order of their kinds
    };
    std::vector<LeftBehindEntry> leftBehindEntries;
    // Its line, as the user is told it: "file:line: «name»: не перенесено в книжку:
    // телефон «+7 912 000-11-22», адрес эл. почты «p@example.org», …" (the name as stored).
    std::string leftBehindText(const LeftBehindEntry& entry) const;

    // What each record with anything left behind counts, so that a duplicate left out
    // takes its counts away: a byte a kind, which at 255 means that many or more, and then
    // the record's counts whole in leftBehindBeyond. Both in the order of the records.
    std::vector<std::pair<size_t, uint64_t>> leftBehindOfRecords;
    std::vector<std::pair<size_t, LeftBehindCounts>> leftBehindBeyond;

private:
    uint64_t count(uint8_t note) const;
};

// Reads the file ("-" for the standard input) as a stream, vCard when its first line
// that is not blank opens a card, else CSV, and adds its entries to the batch, with what
// the book cannot hold of them (each contact's own too when keepLeftBehind); a file
// that gives none (empty, blanks and NUL bytes only, a header without rows) is told as a
// warning. Memory grows with the entries kept, not with the file. Throws EInOutError
// when the file cannot be read, and when memory runs out (naming the file).
void importFile(const std::string& fileName, const CalendarDay& today, ImportBatch& batch);

// Leaves out the records equal (name, phone and age as stored) to one in the book or to
// an earlier one of the batch, with their warnings, and counts them. Throws EInOutError
// when the book cannot be read.
void leaveOutDuplicates(ImportBatch& batch, const char* bookFile);

// The whole reading of an import into the book, as the import command and the window
// make it: refuses an input that is the book itself, by any name or link (the standard
// input, "-", too), reads the files in order with today's date for the ages, and leaves
// out the duplicates unless they are allowed. Nothing is written. Throws EInOutError.
void readImport(std::span<const std::string> files, const std::string& book, bool allowDuplicates,
                ImportBatch& batch);
