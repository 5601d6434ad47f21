#pragma once
// What an import leaves behind. The book holds a name, a phone and an age; a contact from
// a phone, Google, Outlook or Thunderbird holds more (other numbers, e-mail, addresses, a
// birthday where the book keeps the age, notes), and that stays in its file. The readers
// count it by kind for each entry and, when asked, name each piece; the import adds up
// what its stored entries leave behind.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The kinds, in the order they are told.
enum class LeftBehindKind : uint8_t {
    Phone,         // a number beside the one stored; one written twice is one number
    Email,
    Address,       // a postal address: vCard's ADR or LABEL, a CSV's address columns
    Birthday,      // the book keeps only the age it gives, or none (a birthday without a year)
    Note,
    Organization,  // ORG, a company column: unless it gave the name
    Photo,         // PHOTO, LOGO, Google's Photo column
    Other,         // any other property or column with a value that says something of the contact
};
inline constexpr size_t kLeftBehindKinds = static_cast<size_t>(LeftBehindKind::Other) + 1;

// How many of each kind.
struct LeftBehindCounts {
    std::array<uint64_t, kLeftBehindKinds> of{};

    uint64_t& operator[](LeftBehindKind kind) { return of[static_cast<size_t>(kind)]; }
    uint64_t operator[](LeftBehindKind kind) const { return of[static_cast<size_t>(kind)]; }
    bool any() const;
    LeftBehindCounts& operator+=(const LeftBehindCounts& more);
    LeftBehindCounts& operator-=(const LeftBehindCounts& less);
};

// One piece left behind: its kind; for the kind Other what names it (the property's name
// in capitals, the column's header); and its value as the file gives it, decoded, or ""
// for a photo and for a value that is no text (a key, a sound).
struct LeftBehindItem {
    LeftBehindKind kind = LeftBehindKind::Other;
    std::string label;
    std::string value;
};

// What makes two phones one number when the rest are counted: its digits, or the whole
// of it trimmed when it has none.
std::string sameNumberKey(std::string_view phone);

// The counts of the kinds that have any, in order: "других телефонов 12, адресов эл. почты
// 120, почтовых адресов 30"; "" when nothing is left behind.
std::string leftBehindCountsText(const LeftBehindCounts& counts);

// The pieces one after another as the user is told them: "телефон «+7 912 000-11-22»,
// адрес эл. почты «p@example.org», фотография, X-SKYPE «petrov»". Each value is shown in
// one line (shownValue).
std::string leftBehindItemsText(const std::vector<LeftBehindItem>& items);

// A value fit for a message of one line: its line breaks shown as " / ", other control
// characters as blanks, bytes that are not UTF-8 as U+FFFD, and what is past the first
// 100 characters as "…".
std::string shownValue(std::string_view value);
