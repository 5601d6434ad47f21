#pragma once
// Entries that look like one contact come in twice: the import leaves out exact copies
// only, so "Петров Иван, 8 912 345-67-89" from one phone and "Иван Петров, +79123456789"
// from another both stay. Two entries repeat each other when they have
// - the same number, compared as the find compares numbers (notebook/FindQuery.h): by its
//   digits, whatever the blanks and punctuation, the prefixes +7 and 8 one; or
// - the same name, compared as the find compares letters (case folded, ё as е), with
//   its blanks left out ("Петров  Иван" and "петров иван" are one name).
// The repeats of repeats are one group: when A and B share a number and B and C a name, A,
// B and C are one group, as deleting the extras of one contact needs them side by side.
//
// What never makes two entries one: an empty (or all-blank) name; a phone without
// digits; and a number of fewer than kShortestNumber digits, as service numbers (112,
// 03), short codes and extensions written alone are shared by entries of different
// people and places. Names are not reordered: "Иван Петров" and "Петров Иван" are one
// contact only through their number.

#include "ListingText.h"
#include "runtime/LargePages.h"
#include "store/NoteRecord.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The shortest number that makes a repeat: a small town's number without its code
// ("2-34-56") has five digits.
inline constexpr size_t kShortestNumber = 5;

// The groups of repeats among records: each group's places in records in book order, the
// groups in the order of their first entries. No group has fewer than two entries, and
// no entry is in two groups. At most 2^32 - 1 records (std::invalid_argument).
class RepeatGroups {
public:
    explicit RepeatGroups(std::span<const NoteRecord> records);

    size_t size() const { return ends_.size(); }
    std::span<const uint32_t> group(size_t n) const
    {
        const uint32_t begin = n == 0 ? 0 : ends_[n - 1];
        return std::span(places_).subspan(begin, ends_[n] - begin);
    }

private:
    std::vector<uint32_t> places_;  // every group's places, group after group
    std::vector<uint32_t> ends_;    // where each group ends in places_
};

// Reads the whole book (BookReader: under its lock and journal rules, EInOutError when it
// cannot be read) and calls visit(group, record, place) for every entry in a group of
// repeats: group after group, each in book order, with the group's number (0 for the
// first) and the entry's place in the book. The book is held in memory while it is
// grouped (80 bytes an entry); a book of more than 2^32 - 1 entries is refused with
// EInOutError. Returns the number of groups.
template <class Visitor>
size_t forEachRepeat(const char* fileName, Visitor&& visit);

// The window's listing of the repeats: each group's lines, a blank line between groups.
// Every entry's line stands for its entry; the blank lines stand for none.
void listRepeats(ListingText& lines, const char* fileName);

// What forEachRepeat reads: the book whole, in pages of its own when large.
using WholeBook = std::vector<NoteRecord, LargePageAllocator<NoteRecord>>;
WholeBook readWholeBook(const char* fileName);

template <class Visitor>
size_t forEachRepeat(const char* fileName, Visitor&& visit)
{
    const WholeBook book = readWholeBook(fileName);
    const RepeatGroups groups(book);
    for (size_t n = 0; n < groups.size(); ++n)
        for (const uint32_t place : groups.group(n)) visit(n, book[place], uint64_t{place});
    return groups.size();
}
