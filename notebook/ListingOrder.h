#pragma once
// The orders a listing's lines can come in: as the entries stand in the book (the order
// "Считать" was designed with, and the one every start begins with), by name as a Russian
// reader looks a name up, or by age. Whatever the order, each line is the one rendering of
// its entry (ListingText) and stands for that entry, so a line corrected or deleted in an
// ordered listing acts on its own record.

#include "notebook/ListingText.h"

#include <cstdint>
#include <span>
#include <vector>

enum class ListingOrder {
    kBook,  // as the entries stand in the book
    kName,  // by name, by ICU's collation for Russian
    kAge,   // by age, as a signed number: a negative age (a file made elsewhere) comes first
};

// The places in entries, in the order. Names are compared as ICU's collation for Russian
// compares them: ё beside е, case only where the letters are otherwise equal, Cyrillic
// before Latin; never by their bytes. Entries that compare equal (the same name, the same
// age) keep their order in entries, which for every listing is the book's. Throws
// std::runtime_error when ICU cannot give the collation.
std::vector<uint64_t> orderOf(std::span<const ReadRecord> entries, ListingOrder order);

// The lines of the entries in the order, each standing for its entry; entries equal in the
// order come in book order (by their places), also when the entries come in another
// order (a listing listed again). The entries given are let go before the text is made,
// so a million of them are not held twice while it is.
ListingText listingInOrder(ListedEntries entries, ListingOrder order);

// The Read command in the order (listAll for the book's own): the whole book read in one
// go, then ordered, so the first line is already in its place. Throws EInOutError when
// the book cannot be read.
void listAll(ListingText& lines, ListingOrder order);
