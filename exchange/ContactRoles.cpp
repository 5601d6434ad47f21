#include "ContactRoles.h"

#include "VCardProperty.h"
#include "runtime/SysUtils.h"
#include "text/Utf8.h"

#include <algorithm>
#include <string>

namespace {

// A header or word in lower case: Latin and Russian letters are all the tables need.
std::string folded(std::string_view text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        char32_t ch = utf8::next(text, at);
        if (ch >= U'A' && ch <= U'Z') ch += 32;
        else if (ch >= U'А' && ch <= U'Я') ch += 32;
        else if (ch == U'Ё') ch = U'е';
        else if (ch == U'ё') ch = U'е';
        if (ch != utf8::kInvalid) utf8::append(out, ch);
    }
    return out;
}

struct Column {
    std::string_view name;  // folded; "#" stands for a number of one or more digits
    Role role;
    PhoneKind kind = PhoneKind::Voice;
    int number = 0;  // the address the parts of an unnumbered address column are of
};

using enum Role;
using enum PhoneKind;

// The addresses that are not numbered: beyond any number "#" stands for.
constexpr int kHomeAddress = 1000001, kWorkAddress = 1000002, kOtherAddress = 1000003;

// Each header the programs write, in lower case. A new exporter means new rows.
constexpr Column kColumns[] = {
    // This program's own CSV, in Russian and in English.
    {"фио", FullName}, {"телефон", Phone}, {"возраст", Age},
    {"name", FullName}, {"phone", Phone}, {"age", Age},
    // Google Contacts, older export: Name, Given/Additional/Family Name, numbered phones
    // whose "Type" column names their kind.
    {"given name", GivenName}, {"additional name", AdditionalName}, {"family name", FamilyName},
    {"phone # - type", PhoneLabel}, {"phone # - value", Phone},
    {"e-mail # - value", Email}, {"organization # - name", Organization},
    // Google Contacts, current export: the same with "Label" and a few new names.
    {"first name", GivenName}, {"middle name", AdditionalName}, {"last name", FamilyName},
    {"phone # - label", PhoneLabel}, {"organization name", Organization},
    {"nickname", Nickname}, {"birthday", Birthday},
    // ... and, of both, what the book cannot hold: an address in parts, and in a whole
    // beside them; the labels of e-mail, addresses and the rest; the groups; the name to
    // file the contact under.
    {"address # - formatted", AddressText}, {"address # - street", Address}, {"address # - city", Address},
    {"address # - po box", Address}, {"address # - region", Address}, {"address # - postal code", Address},
    {"address # - country", Address}, {"address # - extended address", Address},
    {"e-mail # - label", Bookkeeping}, {"e-mail # - type", Bookkeeping}, {"address # - label", Bookkeeping},
    {"address # - type", Bookkeeping}, {"website # - label", Bookkeeping}, {"website # - type", Bookkeeping},
    {"relation # - label", Bookkeeping}, {"relation # - type", Bookkeeping}, {"event # - label", Bookkeeping},
    {"event # - type", Bookkeeping}, {"im # - label", Bookkeeping}, {"im # - type", Bookkeeping},
    {"organization # - type", Bookkeeping}, {"custom field # - label", Bookkeeping},
    {"labels", Groups}, {"group membership", Groups}, {"file as", Bookkeeping},
    // Google, Outlook and Thunderbird alike.
    {"notes", Note}, {"photo", Photo},
    // Outlook, English.
    {"primary phone", Phone, Preferred}, {"mobile phone", Phone, Mobile},
    {"home phone", Phone}, {"home phone 2", Phone}, {"business phone", Phone},
    {"business phone 2", Phone}, {"company main phone", Phone}, {"other phone", Phone},
    {"car phone", Phone}, {"assistant's phone", Phone}, {"callback", Phone},
    {"radio phone", Phone}, {"isdn", Phone}, {"tty/tdd phone", Phone},
    {"business fax", Phone, FaxOrPager}, {"home fax", Phone, FaxOrPager},
    {"other fax", Phone, FaxOrPager}, {"pager", Phone, FaxOrPager}, {"telex", Phone, FaxOrPager},
    {"company", Organization}, {"e-mail address", Email}, {"e-mail # address", Email},
    {"e-mail type", Bookkeeping}, {"e-mail # type", Bookkeeping}, {"e-mail display name", Bookkeeping},
    {"e-mail # display name", Bookkeeping}, {"priority", Bookkeeping}, {"sensitivity", Bookkeeping},
    {"private", Bookkeeping}, {"initials", Bookkeeping},
    // Outlook's three addresses in parts (Home City and Home State are Thunderbird's too).
    {"business street", Address, Voice, kWorkAddress}, {"business street 2", Address, Voice, kWorkAddress},
    {"business street 3", Address, Voice, kWorkAddress}, {"business city", Address, Voice, kWorkAddress},
    {"business state", Address, Voice, kWorkAddress}, {"business postal code", Address, Voice, kWorkAddress},
    {"business country/region", Address, Voice, kWorkAddress},
    {"business address po box", Address, Voice, kWorkAddress},
    {"home street", Address, Voice, kHomeAddress}, {"home street 2", Address, Voice, kHomeAddress},
    {"home street 3", Address, Voice, kHomeAddress}, {"home city", Address, Voice, kHomeAddress},
    {"home state", Address, Voice, kHomeAddress}, {"home postal code", Address, Voice, kHomeAddress},
    {"home country/region", Address, Voice, kHomeAddress}, {"home address po box", Address, Voice, kHomeAddress},
    {"other street", Address, Voice, kOtherAddress}, {"other street 2", Address, Voice, kOtherAddress},
    {"other street 3", Address, Voice, kOtherAddress}, {"other city", Address, Voice, kOtherAddress},
    {"other state", Address, Voice, kOtherAddress}, {"other postal code", Address, Voice, kOtherAddress},
    {"other country/region", Address, Voice, kOtherAddress},
    {"other address po box", Address, Voice, kOtherAddress},
    // Outlook, Russian.
    {"имя", GivenName}, {"отчество", AdditionalName}, {"фамилия", FamilyName},
    {"основной телефон", Phone, Preferred}, {"мобильный телефон", Phone, Mobile},
    {"домашний телефон", Phone}, {"телефон дом. 2", Phone}, {"рабочий телефон", Phone},
    {"телефон раб. 2", Phone}, {"телефон компании", Phone}, {"другой телефон", Phone},
    {"телефон в машине", Phone}, {"телефон помощника", Phone}, {"обратный вызов", Phone},
    {"радиотелефон", Phone}, {"телефон isdn", Phone},
    {"рабочий факс", Phone, FaxOrPager}, {"домашний факс", Phone, FaxOrPager},
    {"другой факс", Phone, FaxOrPager}, {"пейджер", Phone, FaxOrPager}, {"телекс", Phone, FaxOrPager},
    {"организация", Organization}, {"адрес эл. почты", Email}, {"день рождения", Birthday},
    {"заметки", Note},
    // ... and the names of older Russian versions.
    {"телефон переносной", Phone, Mobile}, {"переносной телефон", Phone, Mobile},
    {"основной телефон организации", Phone}, {"телефон организации", Phone},
    {"телетайп/телефон с титрами", Phone}, {"факс дом.", Phone, FaxOrPager}, {"факс раб.", Phone, FaxOrPager},
    // Thunderbird (its address book's CSV export).
    {"display name", FullName}, {"work phone", Phone}, {"mobile number", Phone, Mobile},
    {"fax number", Phone, FaxOrPager}, {"pager number", Phone, FaxOrPager},
    {"primary email", Email}, {"birth year", BirthYear}, {"birth month", BirthMonth},
    {"birth day", BirthDay}, {"secondary email", Email},
    {"home address", Address, Voice, kHomeAddress}, {"home address 2", Address, Voice, kHomeAddress},
    {"home zipcode", Address, Voice, kHomeAddress}, {"home country", Address, Voice, kHomeAddress},
    {"work address", Address, Voice, kWorkAddress}, {"work address 2", Address, Voice, kWorkAddress},
    {"work city", Address, Voice, kWorkAddress}, {"work state", Address, Voice, kWorkAddress},
    {"work zipcode", Address, Voice, kWorkAddress}, {"work country", Address, Voice, kWorkAddress},
    // Phones' own CSV backups (Android and Nokia tools).
    {"general mobile", Phone, Mobile}, {"general phone", Phone}, {"home mobile", Phone, Mobile},
    {"work mobile", Phone, Mobile}, {"mobile", Phone, Mobile}, {"fax", Phone, FaxOrPager},
    {"phone number", Phone}, {"telephone", Phone}, {"номер телефона", Phone},
    {"мобильный", Phone, Mobile},
    // Birthdays as spreadsheets made by hand name them.
    {"дата рождения", Birthday}, {"date of birth", Birthday}, {"birth date", Birthday},
    {"birthdate", Birthday}, {"dob", Birthday},
    // Columns named as vCard properties (FN, N, TEL;CELL...): TEL columns are read by
    // their types below.
    {"fn", FullName}, {"n", StructuredName}, {"org", Organization},
    {"email", Email}, {"bday", Birthday}, {"x-notebook-age", Age},
    {"adr", AddressText}, {"label", AddressText}, {"note", Note}, {"categories", Groups},
    {"uid", Bookkeeping}, {"rev", Bookkeeping},
};

struct TypeWord {
    std::string_view word;  // folded
    PhoneKind kind;
};

// vCard's TEL types (2.1, 3.0, 4.0, Apple's IPHONE) and Google's phone labels.
constexpr TypeWord kTypeWords[] = {
    {"pref", Preferred},
    {"cell", Mobile}, {"mobile", Mobile}, {"iphone", Mobile}, {"мобильный", Mobile},
    {"fax", FaxOrPager}, {"home fax", FaxOrPager}, {"work fax", FaxOrPager},
    {"pager", FaxOrPager}, {"факс", FaxOrPager}, {"пейджер", FaxOrPager},
    {"voice", Voice}, {"home", Voice}, {"work", Voice}, {"main", Voice}, {"other", Voice},
    {"msg", Voice}, {"video", Voice}, {"car", Voice}, {"isdn", Voice}, {"text", Voice},
    {"textphone", Voice}, {"домашний", Voice}, {"рабочий", Voice}, {"основной", Voice},
    {"другой", Voice},
};

// Whether the folded header matches the pattern; the number "#" stands for in number.
bool matches(std::string_view pattern, std::string_view header, int& number)
{
    const size_t hash = pattern.find('#');
    if (hash == std::string_view::npos) return pattern == header;
    const std::string_view before = pattern.substr(0, hash), after = pattern.substr(hash + 1);
    if (!header.starts_with(before) || !header.ends_with(after) ||
        header.size() <= before.size() + after.size())
        return false;
    const std::string_view digits = header.substr(before.size(), header.size() - before.size() - after.size());
    number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || number > 9999) return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// A column named as a vCard TEL with its types ("TEL;CELL", "TEL;TYPE=HOME,FAX").
bool telColumn(std::string_view header, ColumnRole& role)
{
    if (header != "tel" && !header.starts_with("tel;")) return false;
    role = {Phone, Voice, 0};
    std::string_view types = header.substr(3);
    bool fax = false, preferred = false, mobile = false;
    while (!types.empty()) {
        types.remove_prefix(1);  // the ';' or ','
        const size_t end = types.find_first_of(";,");
        std::string_view word = types.substr(0, end);
        if (word.starts_with("type=")) word.remove_prefix(5);
        const PhoneTypeWord type = phoneTypeWord(word);
        fax |= type.known && type.kind == FaxOrPager;
        preferred |= type.known && type.kind == Preferred;
        mobile |= type.known && type.kind == Mobile;
        types = end == std::string_view::npos ? std::string_view() : types.substr(end);
    }
    role.kind = fax ? FaxOrPager : preferred ? Preferred : mobile ? Mobile : Voice;
    return true;
}

} // namespace

ColumnRole columnRole(std::string_view header)
{
    const std::string name = folded(Trim(header));
    ColumnRole role;
    if (telColumn(name, role)) return role;
    for (const Column& column : kColumns) {
        int number = 0;
        if (matches(column.name, name, number)) return {column.role, column.kind, column.number + number};
    }
    return {};
}

bool looksLikePhone(std::string_view header)
{
    // Word by word, so that "Phonetic Name" or "Hotel" is no phone.
    const std::string name = folded(header);
    auto isPhoneWord = [](std::string_view word) {
        for (std::string_view whole : {"phone", "phones", "tel", "tel.", "cell", "handy", "моб", "моб.", "тел", "тел."})
            if (word == whole) return true;
        for (std::string_view start : {"telephon", "téléphon", "telefon", "mobil", "телеф", "мобил", "сотов"})
            if (word.starts_with(start)) return true;
        return false;
    };
    size_t at = 0;
    while (at < name.size()) {
        const size_t end = std::min(name.find_first_of(" -_/,;()", at), name.size());
        if (isPhoneWord(std::string_view(name).substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
}

PhoneTypeWord phoneTypeWord(std::string_view word)
{
    const std::string name = folded(Trim(word));
    for (const TypeWord& type : kTypeWords)
        if (type.word == name) return {true, type.kind};
    return {};
}

bool nothingWritten(std::string_view value)
{
    value = Trim(value);
    return std::find(std::begin(kNothingWritten), std::end(kNothingWritten), value) != std::end(kNothingWritten);
}

bool onlyEveryonesGroup(std::string_view groups)
{
    // Listed with commas in a card, with " ::: " in a CSV cell.
    for (size_t at = 0; at <= groups.size();) {
        const size_t end = std::min(groups.find_first_of(",:", at), groups.size());
        const std::string_view group = Trim(groups.substr(at, end - at));
        if (!group.empty() && group != "myContacts" && group != "* myContacts") return false;
        at = end + 1;
    }
    return true;
}

namespace {

struct PropertyRow {
    std::string_view name;
    PropertyRole role;
};

using Kind = LeftBehindKind;
constexpr PropertyRole kNeverTold{false};

// The properties by name. A new writer of cards means new rows.
constexpr PropertyRow kProperties[] = {
    // vCard itself (2.1, 3.0, 4.0): what the book cannot hold, by kind...
    {"EMAIL", {true, Kind::Email}}, {"ADR", {true, Kind::Address}}, {"LABEL", {true, Kind::Address}},
    {"BDAY", {true, Kind::Birthday}}, {"NOTE", {true, Kind::Note}}, {"ORG", {true, Kind::Organization}},
    {"PHOTO", {true, Kind::Photo}}, {"LOGO", {true, Kind::Photo}}, {"CATEGORIES", {true, Kind::Other, true}},
    // ... and what gives the entry or keeps the card: its frame, its name (FN and N are
    // the same name), its phones (told as numbers), its id, its time, its maker, how it
    // sorts, what it is (a person, a company, a group: 4.0), its ids for sync.
    {"BEGIN", kNeverTold}, {"END", kNeverTold}, {"VERSION", kNeverTold}, {"FN", kNeverTold}, {"N", kNeverTold},
    {"TEL", kNeverTold}, {"UID", kNeverTold}, {"REV", kNeverTold}, {"PRODID", kNeverTold},
    {"SORT-STRING", kNeverTold}, {"KIND", kNeverTold}, {"CLIENTPIDMAP", kNeverTold},
    // This program: the exact age, which the book holds.
    {"X-NOTEBOOK-AGE", kNeverTold},
    // Apple (iPhone, macOS Contacts): the label of the property of its group, the country
    // code of the address of its group, the card's id, whether the card shows as a company.
    {"X-ABLABEL", kNeverTold}, {"X-ABADR", kNeverTold}, {"X-ABUID", kNeverTold}, {"X-ABSHOWAS", kNeverTold},
    // Outlook: which address is for mail, how its business card looks.
    {"X-MS-OL-DEFAULT-POSTAL-ADDRESS", kNeverTold}, {"X-MS-OL-DESIGN", kNeverTold},
    // Thunderbird: whether mail to the contact is written in HTML.
    {"X-MOZILLA-HTML", kNeverTold},
    // Evolution: the name it files the card under.
    {"X-EVOLUTION-FILE-AS", kNeverTold},
    // Phones that sync over IrMC (Nokia, Sony Ericsson): the card's id on the phone.
    {"X-IRMC-LUID", kNeverTold},
};

} // namespace

PropertyRole propertyRole(std::string_view name)
{
    for (const PropertyRow& row : kProperties)
        if (row.name.size() == name.size() && sameLetters(row.name, name)) return row.role;
    return {};
}
