#pragma once
// What other programs call the parts of a contact, by role: the CSV column names and the
// vCard phone types that contact programs write, kept here as data so that the CSV and
// vCard readers look up roles and never ask which program wrote a file.

#include <cstddef>
#include <string_view>

enum class Role {
    None,
    FullName,        // the whole name as one text
    StructuredName,  // vCard's N: family;given;additional;prefixes;suffixes
    FamilyName,
    GivenName,
    AdditionalName,
    Nickname,        // the name falls back to these, in this order, when there is none
    Organization,
    Email,
    Phone,           // a number; its kind from the column's name or a label column
    PhoneLabel,      // the kind of the numbered phone column beside it (Google)
    Birthday,        // a date
    BirthYear,       // a date in three columns (Thunderbird)
    BirthMonth,
    BirthDay,
    Age,             // the book's own exact age; the last
};
inline constexpr size_t kRoles = static_cast<size_t>(Role::Age) + 1;

// The kinds of phone number, best first: the one marked preferred, a mobile, any voice
// number; a fax or pager only when there is nothing else.
enum class PhoneKind { Preferred, Mobile, Voice, FaxOrPager };

// What a CSV column holds, told by its header.
struct ColumnRole {
    Role role = Role::None;
    PhoneKind kind = PhoneKind::Voice;  // for Role::Phone
    int number = 0;  // for the numbered columns ("Phone 2 - Value"): pairs a label with its value
};

// The column's role, from its header in any case of Latin and Russian letters.
ColumnRole columnRole(std::string_view header);

// Whether a header no table row knows still looks like a phone ("Tel. privé", "Телефон 3"):
// such a file is told that its phones were not understood.
bool looksLikePhone(std::string_view header);

// The words a phone's type is written with (vCard TYPE values, Google's labels) and the
// kind each means; known is false for a word the table does not have.
struct PhoneTypeWord {
    bool known = false;
    PhoneKind kind = PhoneKind::Voice;
};
PhoneTypeWord phoneTypeWord(std::string_view word);

// The name a card falls back to when it has no FN or N, in order: the vCard property
// names.
inline constexpr std::string_view kFallbackNameProperties[] = {"NICKNAME", "ORG", "EMAIL"};

// Apple writes a birthday without a year with this year and this parameter.
inline constexpr int kNoYearMarker = 1604;
inline constexpr std::string_view kOmitYearParameter = "X-APPLE-OMIT-YEAR";

// What Outlook writes in its Birthday column for a contact without one: no birthday,
// nothing to tell.
inline constexpr std::string_view kNoBirthdays[] = {"0/0/00", "0.0.00", "00.00.0000"};

// Google joins several numbers in one cell with this.
inline constexpr std::string_view kSeveralValuesJoiner = " ::: ";
// Google marks the preferred number's label with this in front.
inline constexpr std::string_view kPreferredLabelMark = "* ";
