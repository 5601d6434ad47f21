#pragma once
// What the sync knows of a book and a card folder, kept in the folder as the hidden file
// .notebook-sync, which a vdir's readers pass over. It is replaced whole (a temporary
// file, synced, renamed), never written in place.
//
// Invariants:
// 1. A UID is the book's identifier and a serial number the state hands out once; a
//    UID given to an entry stays its own, in the state, for the life of the entry.
// 2. Every book entry the state names (position and hash of its 80 bytes) was that
//    entry when the state was written; a book that differs there is not the one paired
//    with the folder, and the sync writes nothing until it is paired again (--reset).
// 3. An intent is written before its effect: cards about to go out ('O': the UIDs given
//    and the positions they go to) before their files are written, and cards about to
//    come in ('I': the positions their entries will take) before the book is appended
//    to. The next run finishes or drops what a killed one left, and never sends or takes
//    a contact twice.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SyncEntry {
    enum Kind : char {
        Synced = 'S',   // entry and card in step
        Gone = 'G',     // card deleted elsewhere: the entry stays, its card is never written again
        Changed = 'C',  // card changed elsewhere, told; cardHash is the changed card's
        Refused = 'R',  // card that cannot be stored, told; tried again when it changes
        Out = 'O',      // intent: the entry's card is being written
        In = 'I',       // intent: the card's entry is being appended at position
    };
    static constexpr uint64_t kNoPosition = UINT64_MAX;

    Kind kind = Synced;
    uint64_t position = kNoPosition;  // the entry's place in the book
    uint64_t entryHash = 0;           // of the entry's 80 bytes
    uint64_t cardHash = 0;            // of the card's file as last seen or written
    std::string uid, file;
};

struct SyncState {
    std::string bookId;
    uint64_t nextSerial = 1;
    std::vector<SyncEntry> entries;
    uint64_t keptHash = 0;  // of the file as last read or written

    // A new UID (invariant 1).
    std::string takeUid() { return bookId + "-" + std::to_string(nextSerial++); }

    // The state kept in the folder, or nullopt when there is none. Throws EInOutError
    // when it cannot be read or is not a state this program wrote.
    static std::optional<SyncState> load(const std::string& folder);
    // Replaces the kept state, unless it holds that already: a round with nothing to do
    // writes nothing. Throws EInOutError, the kept one left as it was.
    void save(const std::string& folder);
    // The file's text.
    std::string text() const;
    // A state for a book paired for the first time, with a new identifier.
    static SyncState fresh();
};

inline constexpr char kSyncStateName[] = ".notebook-sync";
