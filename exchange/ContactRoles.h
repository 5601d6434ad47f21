#pragma once
// What other programs call the parts of a contact, by role: the CSV column names, the
// vCard phone types and the vCard properties that contact programs write, kept here as
// data so that the CSV and vCard readers look up roles and never ask which program wrote
// a file.

#include "LeftBehind.h"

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
    // What the book cannot hold (LeftBehind.h), told by its kind; a column of no role
    // with a value is told as another property.
    Address,         // a part of a postal address; number: which address
    AddressText,     // a whole postal address, beside its parts or alone
    Note,
    Photo,
    Groups,          // the groups a contact is in, told unless it is only everyone's (below)
    Bookkeeping,     // says nothing of the contact: a label of another column, how a program files it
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
    // For the numbered columns ("Phone 2 - Value"): pairs a label with its value. For an
    // address's parts: which address they are of.
    int number = 0;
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

// What Outlook writes in a column it has nothing for: in its Birthday (and Anniversary)
// for a contact without one, no birthday and nothing to tell; in its Gender, none.
inline constexpr std::string_view kNothingWritten[] = {"0/0/00", "0.0.00", "00.00.0000", "Unspecified"};
bool nothingWritten(std::string_view value);

// Google joins several values in one cell with this: numbers, e-mail addresses, groups.
inline constexpr std::string_view kSeveralValuesJoiner = " ::: ";
// Google marks the preferred number's label with this in front.
inline constexpr std::string_view kPreferredLabelMark = "* ";

// Whether the list (Google's CATEGORIES or Labels) names only the group every contact of
// Google is in, "myContacts" ("* myContacts" in its CSV), which says nothing of the contact.
bool onlyEveryonesGroup(std::string_view groups);

// What a vCard property that gives no name, phone or age is to the import: told as left
// behind, of its kind, or never told (it gives the entry, or it only keeps the card).
// A property no row names is of the kind Other. A list of groups (CATEGORIES) is told
// unless it is only everyone's.
struct PropertyRole {
    bool told = true;
    LeftBehindKind kind = LeftBehindKind::Other;
    bool groups = false;
};
PropertyRole propertyRole(std::string_view name);
