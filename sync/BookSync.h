#pragma once
// The book kept in step with a folder of cards (a vdir), which vdirsyncer keeps in step
// with a CardDAV server, and so with the user's other devices. Each round compares the
// book with the state's list of its entries as diff compares two texts (SyncState.h,
// invariant 2), and each card with the card as last seen:
// - out: an entry added in the book gets a card, <UID>.vcf, the card the export writes
//   with a UID of its own (SyncState.h, invariant 1); an entry corrected in the book has
//   its card changed under its UID where the book changed it and nowhere else
//   (exchange/CardEdit.h); an entry deleted in the book has its card deleted;
// - in: a card the state does not know, made elsewhere, is added to the book by the
//   import's rules; a known card changed so that it means another entry replaces its
//   entry, by the same rules and with the same warnings; a known card deleted deletes
//   its entry. Each is told with the entry before and after. A card that cannot be
//   stored is told, with its file and the reason, and tried again only when it changes;
//   its entry stays as it was;
// - both: an entry corrected in the book whose card was changed elsewhere too is merged
//   field by field against its fields as last synced: a field only the card changed is
//   taken into the book, one changed on both sides keeps the book's, told with both
//   values; the card keeps every line the book does not hold. An entry deleted in the
//   book whose card was changed elsewhere: the card is deleted, its last version told.
//   An entry corrected in the book whose card was deleted elsewhere: the card is sent
//   again under its UID, told. A card the import cannot read is never written afresh.
// All the round's changes of the book are one change under the book's journal
// (store/BookChange.h), made after the cards are written.
// A round that would delete more than kMassDeletion contacts, and more than a tenth of
// the book as last synced, on either side, deletes nothing and writes nothing, and says
// why, unless it is allowed (a server that lost its data must not empty the book).
// The first round, and one asked to reset, pairs book and folder by content (name, phone
// and age), adding only what either side alone has. A book with none of the entries the
// state knows (another book put in its place) stops the sync before anything is written,
// until it is reset. Two syncs of one folder wait for each other. Killed at any point,
// the next sync finishes or drops what the killed one left (SyncState.h, invariant 3): no
// contact is sent or taken twice, lost, or brought back after its deletion.

#include "exchange/LeftBehind.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SyncReport {
    // Cards written for entries added in the book, changed for entries corrected
    // there, deleted for entries deleted there.
    uint64_t sentOut = 0, cardsRewritten = 0, cardsDeleted = 0;
    // Entries added from new cards, corrected from changed ones, deleted for deleted ones.
    uint64_t takenIn = 0, changedElsewhere = 0, deletedElsewhere = 0;
    // Corrected in the book and changed elsewhere in other fields, merged field by field.
    uint64_t merged = 0;
    // Changed on both sides in the same field (the book won), and cards that cannot be stored.
    uint64_t conflicts = 0, refused = 0;
    // What the book cannot hold of the contacts the round took into it or changed there
    // from their cards (other numbers, e-mail, addresses...): it stays in the cards, on
    // every device.
    LeftBehindCounts leftBehind;
    // What the user is told, "file: what", in the order found.
    std::vector<std::string> messages;
};

// How long a sync waits for another sync of the same folder.
inline constexpr std::chrono::minutes kSyncLockTimeout{10};

// More deletions than this in one round, and more than a tenth of the book, need leave.
inline constexpr uint64_t kMassDeletion = 10;

struct SyncOptions {
    bool reset = false;            // pair book and folder afresh by content
    bool allowMassDelete = false;  // let a round delete however many contacts
};

// One round. onLockWait is called once when another sync holds the folder. Throws
// EInOutError, with the book and the folder consistent with the state.
SyncReport syncBook(const std::string& book, const std::string& folder, const SyncOptions& options = {},
                    const std::function<void()>& onLockWait = {});

// A card that vdirsyncer found changed both in the folder and on the server since it
// last ran, as its conflict_resolution hands the two to "notebook-sync --merge": the
// server's card with every line kept, and in it the name, phone and age of the folder's,
// which only the sync writes, from the book. Where the two differ in one of those, the
// book's stays, and each is told with both values. The result is written into both
// files, as vdirsyncer asks. Throws EInOutError when a file cannot be read or written, or
// the folder's card is no card the import reads.
std::vector<std::string> mergeCardConflict(const std::string& folderCard, const std::string& serverCard);
