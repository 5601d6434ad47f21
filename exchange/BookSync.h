#pragma once
// The book kept in step with a folder of cards (a vdir), which vdirsyncer keeps in step
// with a CardDAV server, and so with the user's other devices:
// - out: every entry without a card gets one, <UID>.vcf, the card the export writes
//   with a UID of its own (SyncState.h, invariant 1);
// - in: every card the state does not know, made elsewhere, is added to the book by the
//   import's rules, in one append; a card that cannot be stored is told, with its file
//   and the reason, and tried again only when it changes;
// - elsewhere: a known card deleted from the folder leaves its entry in the book, and is
//   never written again; a known card changed so that it means another entry is told,
//   once, and not applied (the book only grows).
// The first round, and one asked to reset, pairs book and folder by content (name, phone
// and age), adding only what either side alone has. A book that no longer matches the
// state (another book put in its place, an entry changed by another program) stops the
// sync before anything is written, until it is reset. Two syncs of one folder wait for each other. Killed at any point, the next
// sync finishes or drops what the killed one left (SyncState.h, invariant 3): no contact
// is sent or taken twice, or lost.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SyncReport {
    uint64_t sentOut = 0, takenIn = 0, deletedElsewhere = 0, changedElsewhere = 0, refused = 0;
    // What the user is told, "file: what", in the order found.
    std::vector<std::string> messages;
};

// How long a sync waits for another sync of the same folder.
inline constexpr std::chrono::minutes kSyncLockTimeout{10};

// One round. onLockWait is called once when another sync holds the folder. Throws
// EInOutError, with the book and the folder consistent with the state.
SyncReport syncBook(const std::string& book, const std::string& folder, bool reset,
                    const std::function<void()>& onLockWait = {});
