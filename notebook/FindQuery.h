#pragma once
// Finding contacts the way people look for one: by any part of the name or of the number,
// typed in either keyboard layout, in Cyrillic or in Latin letters. One matcher for the
// window's find bar and for notebook-find.
//
// The find text is cut into words at blanks; blank-separated groups of digits (with +,
// hyphens, dots and brackets) make one number, "+7 912 345-67-89". An entry is found when
// each word is found in its name or in its phone:
// - a word of letters anywhere in the name (or the phone's text), case-insensitive in
//   Cyrillic and Latin, with ё and е one letter; also as typed on the other layout of a
//   Russian keyboard (ЙЦУКЕН over QWERTY: "gtnhjd" is "петров", "шмфтщм" is "ivanov"),
//   and transliterated to the other script (BGN/PCGN, through ICU: "ivanov" is "иванов",
//   "щукин" is "shchukin");
// - a number among the phone's digits, whatever the punctuation of either, in any place;
//   a Russian number's two prefixes are one: +7 912 345-67-89, 8 (912) 345-67-89,
//   89123456789, 79123456789 and 9123456789 find each other, also when only the start of
//   one is typed ("8912" finds "+7 (912) ...").
// No words (an empty or all-blank text) finds every entry.

#include "store/NoteFile.h"
#include "store/NoteRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// A part of an entry's listing line (notebook/Listing.h) that a word found: where it
// starts and how many characters it takes, counted in the line as the window shows it.
struct FoundPart {
    size_t start = 0;
    size_t length = 0;
    friend bool operator==(const FoundPart&, const FoundPart&) = default;
};

class FindQuery {
public:
    // The find text in UTF-8, as typed; malformed bytes are taken as blanks.
    explicit FindQuery(std::string_view text);
    ~FindQuery();
    FindQuery(FindQuery&&) noexcept;
    FindQuery& operator=(FindQuery&&) noexcept;

    // No words: every entry is found.
    bool findsEverything() const;

    bool matches(const NoteRecord& record) const;

    // The parts of the record's listing line that the words found, in the order of the
    // line, overlapping parts joined; none when the record is not found.
    std::vector<FoundPart> foundParts(const NoteRecord& record) const;

    // The places in batch of the records found, in order, into found (emptied first).
    // Quicker than matches() record by record: the whole batch is searched at once. Not
    // for two threads at a time on one query (it keeps its scratch room).
    void findIn(std::span<const NoteRecord> batch, std::vector<uint32_t>& found) const;

private:
    struct Words;
    std::unique_ptr<Words> words_;
};

// How the find compares names and numbers, for comparing entries with each other
// (notebook/Repeats.h): the same rules, from the same tables.

// Where the find text is cut into words: control characters, the space and the no-break
// space.
inline constexpr bool isBlank(char32_t ch)
{
    return ch <= 0x20 || ch == 0xA0;
}

// The name's bytes (Windows-1251) with each letter as the find compares letters: case
// folded, ё as е; every other byte as it is. Writes fio.size() bytes to out.
void foldName(std::string_view fio, char* out);

// A Russian number's two prefixes are one: of eleven digits that begin with 7 or 8, the
// ten after it; any other digits as they are.
std::string_view withoutRussianPrefix(std::string_view digits);

// The number a phone is, as the find compares numbers: its digits, whatever the blanks
// and punctuation between them, without a Russian prefix. "+7 912 345-67-89",
// "8 (912) 345-67-89" and "912 345 67 89" are all 9123456789.
std::string phoneNumber(std::string_view tel);

// Calls visit(const NoteRecord&, uint64_t place) for every entry of the book that the query
// finds, in file order, with its place in the book (0 for the first). Reads the book with
// BookReader, so under its lock and journal rules; throws EInOutError as it does.
template <class Visitor>
void findContacts(const FindQuery& query, const char* fileName, Visitor&& visit)
{
    BookReader reader(fileName);
    std::vector<uint32_t> found;
    uint64_t first = 0;
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next()) {
        query.findIn(batch, found);
        for (const uint32_t place : found) visit(batch[place], first + place);
        first += batch.size();
    }
}
