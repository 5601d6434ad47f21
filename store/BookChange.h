#pragma once
// Corrections and deletions of entries: the changes of the book other than an addition.
// Each call is one change under the journal (BookJournal.h), as an addition is: killed
// at any point, or interrupted in a command that catches interruptions, the book goes
// back to as it was; the next opener finds it byte for byte as before or as after.

#include "NoteFile.h"
#include "NoteRecord.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// An entry as it was read: where it stands in the book (0 for the first record) and its
// 80 bytes then. A change is made only while the record there is still those bytes, so
// an entry is never changed by its position alone.
struct ReadRecord {
    uint64_t index = 0;
    NoteRecord record{};
};

// The message of EBookChanged, as the window says it (translated where it is thrown).
inline constexpr char kBookChangedSinceListing[] =
    N_("Книжка изменилась после того, как список был показан. Нажмите «Считать» и повторите.");

// The records named were no longer as read when the change was to be made (an import,
// a sync or another program changed the book meanwhile): nothing was written.
class EBookChanged : public EInOutError {
public:
    EBookChanged() : EInOutError(_(kBookChangedSinceListing)) {}
};

// What one change does, applied in this order: records rewritten in place, records
// removed (the later ones move up), records inserted between the others (the later ones
// move down), records added at the end. Every place is one of the book as it was read.
struct BookChange {
    struct Replacement {
        ReadRecord was;
        NoteRecord now{};
    };
    // A record put back where a deletion took it from: before the record read at index
    // `before` (the number of records read: at the end). Those inserted at one place keep
    // their order in the list.
    struct Insertion {
        uint64_t before = 0;
        NoteRecord record{};
    };
    std::vector<Replacement> replacements;
    std::vector<ReadRecord> removals;
    std::vector<Insertion> insertions;
    std::vector<NoteRecord> additions;
    // Records the change relies on and leaves as they are (those beside an insertion's
    // place): checked as the records it changes are, never written.
    std::vector<ReadRecord> reliedOn;

    bool empty() const
    {
        return replacements.empty() && removals.empty() && insertions.empty() && additions.empty();
    }
};

// What a change found and left, as its inverse needs it: where the records added went,
// and the records beside each run of removed ones as the change left them (at their
// places after it). Filled only when the change is made; for a change that inserts
// nothing.
struct BookChangeMade {
    uint64_t firstAdded = 0;
    std::vector<ReadRecord> besideRemoved;
};

// Makes the change in one go, under the book's lock. Before anything is written, every
// record named is read again and compared with the bytes it had when read: when any
// differs, or lies past the book's end, EBookChanged is thrown and the book is as it
// was. A record named twice, or both replaced and removed, is a mistake of the caller
// (std::invalid_argument). A failure (full disk, file-size limit, read-only book or
// folder, a lock that does not come within kBookLockTimeout, a file that is not a book)
// throws EInOutError naming the file and the reason, with the book as it was. When
// another program holds the lock, onLockWait is called once before the wait.
// An insertion whose place lies past the book's end throws EBookChanged too.
// An incomplete tail left by a file made elsewhere goes with a change that removes,
// inserts or adds records; a change that only rewrites records leaves it. With made,
// what the change found and left is told there once it is made.
void changeBook(const BookChange& change, const char* fileName = kBookFileName,
                const std::function<void()>& onLockWait = {}, BookChangeMade* made = nullptr);

// One entry corrected: the record read as was becomes now.
void replaceRecord(const ReadRecord& was, const NoteRecord& now, const char* fileName = kBookFileName,
                   const std::function<void()>& onLockWait = {});

// Entries deleted, in one change; the later records move up.
void removeRecords(std::span<const ReadRecord> removed, const char* fileName = kBookFileName,
                   const std::function<void()>& onLockWait = {});
