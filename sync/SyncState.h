#pragma once
// What the sync knows of a book and a card folder, kept in the folder as the hidden file
// .notebook-sync, which a vdir's readers pass over. It is replaced whole (a temporary
// file, synced, renamed), never written in place.
//
// Invariants:
// 1. A UID is the book's identifier and a serial number the state hands out once; a
//    UID given to an entry stays its own, in the state, for the whole life of the entry,
//    through its corrections, and is never given to another (serials only grow).
// 2. The entries the state holds for the book's records stand in the book's order, each
//    with the hash of its 80 bytes as last synced. The next round compares that sequence
//    with the book's records as diff does: an entry found again is the same entry
//    wherever it moved; removed and added entries within one hunk are entries corrected
//    in place, paired in order, and keep their UIDs; the rest were deleted or added.
// 3. An intent is written before its effect, so that the next run finishes or drops what
//    a killed one left, and never sends or takes a contact twice, loses one or brings a
//    deleted one back:
//    - on the folder's side, cards about to be written from their entries ('O': new
//      cards and cards rewritten after a correction in the book) and cards about to be
//      deleted because their entries are gone ('D');
//    - on the book's side, the one change of the book that a round makes: entries about
//      to be replaced by their cards' ('E', with the hash the entry had before), removed
//      because their cards are gone ('X') and appended from new cards ('I'). The book
//      changes in one all-or-nothing step; the next run tells whether it was made by
//      comparing the book with the sequence as it was before and as it is after.

#include "runtime/SysUtils.h"
#include "store/NoteRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What an entry held, field by field, when it was last in step with its card: how a
// field changed on one side is told from one changed on both, each side's field being
// compared with it (the book's record and the card as the import reads it).
struct EntryFields {
    uint32_t name = 0, phone = 0, age = 0;
    bool known = false;  // states of earlier versions kept only the whole entry's hash

    static EntryFields of(const NoteRecord& record);
};

struct SyncEntry {
    enum Kind : char {
        Synced = 'S',   // entry and card in step
        Gone = 'G',     // card deleted elsewhere: the entry stays, its card is never written again
        Changed = 'C',  // read only, from earlier versions: a card changed elsewhere, told, not applied
        Refused = 'R',  // card that cannot be stored, told; tried again when it changes
        Out = 'O',      // intent: the entry's card is being written
        In = 'I',       // intent: the card's entry is being appended at position
        Edit = 'E',     // intent: the entry is being replaced by its card's (wasHash before)
        Cut = 'X',      // intent: the entry is being removed, its card deleted elsewhere
        Drop = 'D',     // intent: the card is being deleted, its entry deleted in the book
    };
    static constexpr uint64_t kNoPosition = UINT64_MAX;

    Kind kind = Synced;
    uint64_t position = kNoPosition;  // the entry's place in the book
    uint64_t entryHash = 0;           // of the entry's 80 bytes
    uint64_t cardHash = 0;            // of the card's file as last seen or written; 0: unknown
    std::string uid, file;
    uint64_t wasHash = 0;  // of an 'E' entry's bytes before its replacement
    EntryFields fields;    // of the entry as last synced, the one entryHash is of

    // Whether the entry stands for one of the book's records (invariant 2).
    bool inBook() const { return kind != Refused && kind != Drop; }
};

// The folder's state is not one this program wrote whole (cut short, or written over):
// nothing it says can be trusted, and only pairing book and folder afresh goes on.
class EDamagedState : public EInOutError {
public:
    using EInOutError::EInOutError;
};

struct SyncState {
    std::string bookId;
    uint64_t nextSerial = 1;
    std::vector<SyncEntry> entries;
    uint64_t keptHash = 0;  // of the file as last read or written

    // A new UID (invariant 1).
    std::string takeUid() { return bookId + "-" + std::to_string(nextSerial++); }

    // The state kept in the folder, or nullopt when there is none. Throws EInOutError
    // when it cannot be read, EDamagedState when it is not a state this program wrote
    // whole.
    static std::optional<SyncState> load(const std::string& folder);
    // Moves a damaged state out of the way, to a name of its own beside it that no other
    // file has, which the vdir's readers pass over and the next round does not read: its
    // path. The folder then holds no state, as before the first round. Throws EInOutError,
    // the state left where it was.
    static std::string putAsideDamaged(const std::string& folder);
    // Replaces the kept state, unless it holds that already: a round with nothing to do
    // writes nothing. Throws EInOutError, the kept one left as it was.
    void save(const std::string& folder);
    // The file's text.
    std::string text() const;
    // A state for a book paired for the first time, with a new identifier.
    static SyncState fresh();
};

inline constexpr char kSyncStateName[] = ".notebook-sync";
// What a damaged state is renamed to, with the time it was put aside.
inline constexpr char kDamagedStatePrefix[] = ".notebook-sync.damaged-";
