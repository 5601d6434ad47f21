#pragma once
// A folder of contact cards, one .vcf file per contact (a "vdir", as vdirsyncer keeps
// one in step with a CardDAV server): its cards listed and read, and new cards put in
// as a batch. A batch is written under temporary hidden names, which the vdir's readers
// pass over, synced once for all, and only then renamed to the cards' names, so that a
// card under its own name is always whole; the folder is synced after the renames, as
// after a batch of deletions.
// Temporary files a killed batch left behind are removed when the folder is next opened.

#include <cstdint>
#include <string>
#include <vector>

struct FolderCard {
    std::string file;   // the name in the folder
    std::string bytes;  // the whole file
};

class CardFolder {
public:
    // Makes the folder when it is missing. Throws EInOutError naming the folder.
    explicit CardFolder(std::string folder);

    const std::string& path() const { return folder_; }
    std::string pathOf(const std::string& file) const { return folder_ + "/" + file; }

    // The .vcf files of the folder, in name order, each read whole. Hidden files and
    // anything else are passed over. Throws EInOutError.
    std::vector<FolderCard> cards() const;

    // Writes the batch: each card under its name, replacing a card of that name. Throws
    // EInOutError; cards renamed before a failure stay, each whole.
    void put(const std::vector<FolderCard>& batch) const;

    // Deletes the cards of these names, those already gone passed over, and syncs the
    // folder. Throws EInOutError; the cards deleted before a failure stay deleted.
    void remove(const std::vector<std::string>& files) const;

private:
    std::string folder_;
};

// A card's file read whole. Throws EInOutError naming it.
std::string readWhole(const std::string& path);

// The 64-bit FNV-1a hash of bytes: how the sync tells a card or an entry as last seen
// from one changed since.
uint64_t contentHash(std::string_view bytes);
