#include "CsvReader.h"

#include "ContactRoles.h"
#include "EntryCheck.h"
#include "FormulaGuard.h"
#include "VCardProperty.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "text/Charset.h"
#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// A row longer than this is on its way to the longest a row may be.
constexpr size_t kLongRow = size_t{1} << 20;

// The fields of one row; false when a quoted field is still open at its end.
bool splitRow(std::string_view row, char delimiter, std::vector<std::string>& fields)
{
    size_t count = 0;
    auto nextField = [&]() -> std::string& {
        if (fields.size() == count) fields.emplace_back();
        std::string& field = fields[count++];
        field.clear();
        return field;
    };
    size_t at = 0;
    for (;;) {
        std::string& field = nextField();
        if (at < row.size() && row[at] == '"') {
            // Quoted: up to the quote that is not doubled; the rest up to the delimiter
            // is taken as it stands.
            for (++at;;) {
                const size_t quote = row.find('"', at);
                if (quote == std::string_view::npos) {
                    field.append(row.substr(at));
                    fields.resize(count);
                    return false;
                }
                field.append(row.substr(at, quote - at));
                at = quote + 1;
                if (at < row.size() && row[at] == '"') {
                    field += '"';
                    ++at;
                    continue;
                }
                break;
            }
        }
        const size_t end = std::min(row.find(delimiter, at), row.size());
        field.append(row.substr(at, end - at));
        if (end == row.size()) break;
        at = end + 1;
    }
    fields.resize(count);
    return true;
}

// Whether a quoted field is open at the end of the text, read as splitRow reads a row;
// inQuote: the text goes on inside one. openedHere tells whether the open one opened in
// this text. Each byte is looked at once: a row that goes on below is followed line by
// line, never split again from its start.
bool quoteOpenAfter(std::string_view text, char delimiter, bool inQuote, bool& openedHere)
{
    openedHere = false;
    size_t at = 0;
    for (;;) {
        if (inQuote || (at < text.size() && text[at] == '"')) {
            if (!inQuote) {
                ++at;
                openedHere = true;
            }
            inQuote = false;
            for (;;) {
                const size_t quote = text.find('"', at);
                if (quote == std::string_view::npos) return true;
                at = quote + 1;
                if (at < text.size() && text[at] == '"') {
                    ++at;
                    continue;
                }
                break;
            }
            openedHere = false;
        }
        const size_t end = text.find(delimiter, at);
        if (end == std::string_view::npos) return false;
        at = end + 1;
    }
}

// The lines rows are read from: the file's, and before them any that are to be read
// again.
class RowLines {
public:
    explicit RowLines(InputLines& in) : in_(in) {}

    bool next(std::string_view& line)
    {
        if (againAt_ < again_.size()) {
            const size_t end = again_.find('\n', againAt_);
            line = std::string_view(again_).substr(againAt_, end - againAt_);
            lastAt_ = againAt_;
            againAt_ = end + 1;
            number_ = againLine_++;
            fromFile_ = false;
            return true;
        }
        fromFile_ = true;
        if (!in_.next(line)) return false;
        number_ = in_.lineNumber();
        return true;
    }
    size_t lineNumber() const { return number_; }
    // Makes next() give the line it gave last once more.
    void giveAgain()
    {
        if (fromFile_) {
            in_.giveAgain();
        } else {
            againAt_ = lastAt_;
            --againLine_;
        }
    }
    // Lines to be given before the file's next ones, each ended by LF, the first of them
    // numbered first. What is still to be given again goes after them.
    void readAgain(std::string&& lines, size_t first)
    {
        lines.append(again_, againAt_);
        again_ = std::move(lines);
        againAt_ = 0;
        againLine_ = first;
    }

private:
    InputLines& in_;
    std::string again_;
    size_t againAt_ = 0, lastAt_ = 0, againLine_ = 0, number_ = 0;
    bool fromFile_ = true;
};

struct Column {
    size_t at;
    ColumnRole role;
    std::string header;
};

// Where each role is in the rows, as the header names the columns.
struct Layout {
    char delimiter = ',';
    std::vector<std::string> headers;  // every column's, as the header names it
    std::vector<Column> columns;       // the understood ones, in file order
    std::vector<bool> understood;      // by place: whether the column is one of them
    std::vector<std::string> unknownPhones;  // headers that look like phones, not understood
    // The columns of each role, in file order, so that a row asks only those.
    std::array<std::vector<const Column*>, kRoles> byRole;

    bool has(Role role) const
    {
        return std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.role.role == role; });
    }
};

Layout layoutUnder(const std::vector<std::string>& names, char delimiter)
{
    Layout layout;
    layout.delimiter = delimiter;
    layout.headers = names;
    for (size_t i = 0; i < names.size(); ++i) {
        const ColumnRole role = columnRole(names[i]);
        if (role.role != Role::None)
            layout.columns.push_back({i, role, std::string(Trim(names[i]))});
        else if (looksLikePhone(names[i]))
            layout.unknownPhones.emplace_back(Trim(names[i]));
    }
    // A birthday column beside year and month columns is the day's (Thunderbird in
    // Russian calls it as Outlook calls a whole date).
    if (layout.has(Role::BirthYear) || layout.has(Role::BirthMonth))
        for (Column& column : layout.columns)
            if (column.role.role == Role::Birthday) column.role.role = Role::BirthDay;
    return layout;
}

void indexByRole(Layout& layout)
{
    layout.understood.assign(layout.headers.size(), false);
    for (const Column& column : layout.columns) {
        layout.byRole[static_cast<size_t>(column.role.role)].push_back(&column);
        layout.understood[column.at] = true;
    }
}

// The delimiter under which the header names the most known columns, or the one a
// "sep=" line before it named.
Layout headerLayout(std::string_view header, std::optional<char> named)
{
    Layout best;
    std::vector<std::string> names;
    if (named) {
        splitRow(header, *named, names);
        return layoutUnder(names, *named);
    }
    for (char delimiter : {',', ';', '\t'}) {
        splitRow(header, delimiter, names);
        Layout layout = layoutUnder(names, delimiter);
        if (layout.columns.size() > best.columns.size()) best = std::move(layout);
    }
    if (best.columns.empty()) {
        splitRow(header, ',', names);
        best = layoutUnder(names, ',');
    }
    return best;
}

constexpr Role kNameRoles[] = {Role::FullName,      Role::FamilyName, Role::GivenName, Role::AdditionalName,
                               Role::StructuredName, Role::Nickname,  Role::Organization, Role::Email};

std::string quotedList(const std::vector<std::string>& headers)
{
    std::string list;
    for (const std::string& header : headers) list += (list.empty() ? "«" : ", «") + header + "»";
    return list;
}

// What is wrong with the header as a whole, or "" when its rows can be read.
std::string headerProblem(const Layout& layout)
{
    if (std::none_of(std::begin(kNameRoles), std::end(kNameRoles), [&](Role r) { return layout.has(r); }))
        return _("в заголовке нет столбца с именем (ФИО, name, First Name, Фамилия, FN…): "
                 "первая строка файла CSV называет столбцы");
    if (!layout.unknownPhones.empty() && !layout.has(Role::Phone))
        return textf("столбцы телефонов не распознаны: %s", {quotedList(layout.unknownPhones)});
    return {};
}

// The entry of one row's fields under the layout, and what the book cannot hold of the
// rest; named piece by piece when itemize.
class RowReader {
public:
    RowReader(const Layout& layout, const CalendarDay& today, bool itemize)
        : layout_(layout), today_(today), itemize_(itemize)
    {
    }

    void read(const std::vector<std::string>& fields, ImportedEntry& entry)
    {
        fields_ = &fields;
        nameFrom_ = nullptr;
        readName(entry);
        readPhone(entry);
        readAge(entry);
        tell(entry);
    }

private:
    const std::vector<const Column*>& columnsOf(Role role) const
    {
        return layout_.byRole[static_cast<size_t>(role)];
    }
    std::string_view field(size_t at) const
    {
        return at < fields_->size() ? csv::withoutApostrophe((*fields_)[at]) : std::string_view();
    }
    // The first column of the role that is filled: with anything, even blanks, for a
    // whole name or a phone, which are stored as written; with more than blanks else.
    const Column* first(Role role) const
    {
        const bool asWritten = role == Role::FullName || role == Role::Phone;
        for (const Column* column : columnsOf(role))
            if (!(asWritten ? field(column->at) : Trim(field(column->at))).empty()) return column;
        return nullptr;
    }

    void readName(ImportedEntry& entry)
    {
        if (const Column* whole = first(Role::FullName)) {
            entry.name = field(whole->at);
            return;
        }
        for (Role part : {Role::FamilyName, Role::GivenName, Role::AdditionalName})
            if (const Column* column = first(part)) {
                if (!entry.name.empty()) entry.name += ' ';
                entry.name += Trim(field(column->at));
            }
        if (!entry.name.empty()) return;
        if (const Column* n = first(Role::StructuredName)) {
            entry.name = joinedName(field(n->at));
            if (!entry.name.empty()) return;
        }
        for (Role fallback : {Role::Nickname, Role::Organization, Role::Email})
            if (const Column* column = first(fallback)) {
                nameFrom_ = column;
                entry.name = Trim(field(column->at));
                entry.changes.push_back(textf("нет ФИО, имя взято из столбца «%s»", {column->header}));
                return;
            }
    }

    // The kind of a phone column: its own, or what its label column says.
    PhoneKind kindOf(const Column& phone) const
    {
        if (phone.role.number == 0) return phone.role.kind;
        for (const Column* label : columnsOf(Role::PhoneLabel)) {
            if (label->role.number != phone.role.number) continue;
            std::string_view text = Trim(field(label->at));
            if (text.starts_with(kPreferredLabelMark)) return PhoneKind::Preferred;
            // Google writes several types as "Mobile ::: Work"; the first speaks.
            text = Trim(text.substr(0, text.find(":::")));
            const PhoneTypeWord type = phoneTypeWord(text);
            return type.known ? type.kind : PhoneKind::Voice;
        }
        return phone.role.kind;
    }

    void readPhone(ImportedEntry& entry)
    {
        const Column* best = nullptr;
        PhoneKind bestKind = PhoneKind::FaxOrPager;
        for (const Column* column : columnsOf(Role::Phone)) {
            if (field(column->at).empty()) continue;
            const PhoneKind kind = kindOf(*column);
            if (!best || kind < bestKind) best = column, bestKind = kind;
        }
        phoneFrom_ = best;
        if (!best) return;
        // Google's numbered columns may hold several numbers in one cell: the first.
        const std::string_view value = field(best->at);
        entry.phone = best->role.number ? Trim(value.substr(0, value.find(kSeveralValuesJoiner))) : value;
    }

    void readAge(ImportedEntry& entry) const
    {
        if (const Column* age = first(Role::Age)) {
            ::readAge(entry, field(age->at), entry.line);  // as the age field reads it
            return;
        }
        std::string why;
        if (const Column* birthday = first(Role::Birthday)) {
            const std::string_view text = Trim(field(birthday->at));
            if (nothingWritten(text)) return;
            entry.age = ageFromBirthday(text, today_, why);
            if (!entry.age) entry.changes.push_back(unknownAge(text, why));
            return;
        }
        const Column *year = first(Role::BirthYear), *month = first(Role::BirthMonth), *day = first(Role::BirthDay);
        if (!year && !month && !day) return;
        const std::string_view y = year ? Trim(field(year->at)) : "", m = month ? Trim(field(month->at)) : "",
                               d = day ? Trim(field(day->at)) : "";
        entry.age = ageFromBirthdayParts(y, m, d, today_, why);
        if (!entry.age) {
            auto part = [](std::string_view text) { return text.empty() ? std::string("?") : std::string(text); };
            entry.changes.push_back(unknownAge(part(y) + "-" + part(m) + "-" + part(d), why));
        }
    }

    // What the book cannot hold of the row, by its columns' roles: the numbers beside the
    // stored one, each once; each e-mail address, organisation and nickname but the one
    // that gave the name; the birthday, once; each address, whatever number of columns
    // its parts take; each note and photo; the groups, unless only everyone's; and every
    // column of no role that has a value.
    void tell(ImportedEntry& entry)
    {
        using enum LeftBehindKind;
        auto add = [&](LeftBehindKind kind, std::string_view label, std::string_view value) {
            ++entry.leftBehind[kind];
            if (itemize_) entry.leftBehindItems.push_back({kind, std::string(label), std::string(value)});
        };
        // Google's numbered columns may hold several values in one cell.
        auto eachValue = [&](const Column& column, auto&& visit) {
            std::string_view rest = field(column.at);
            for (;;) {
                const size_t joiner = column.role.number ? rest.find(kSeveralValuesJoiner) : std::string_view::npos;
                const std::string_view value = Trim(rest.substr(0, joiner));
                if (!value.empty()) visit(value);
                if (joiner == std::string_view::npos) return;
                rest.remove_prefix(joiner + kSeveralValuesJoiner.size());
            }
        };
        numbers_.clear();
        for (const Column* column : columnsOf(Role::Phone))
            eachValue(*column, [&, stored = column == phoneFrom_](std::string_view number) mutable {
                // The stored number itself, the first of its column.
                if (std::exchange(stored, false) && number == Trim(entry.phone)) return;
                if (numbers_.empty() && !Trim(entry.phone).empty()) numbers_.push_back(sameNumberKey(entry.phone));
                std::string key = sameNumberKey(number);
                if (std::find(numbers_.begin(), numbers_.end(), key) != numbers_.end()) return;
                numbers_.push_back(std::move(key));
                add(Phone, {}, number);
            });
        for (const auto& told : {std::pair{Role::Email, Email}, std::pair{Role::Organization, Organization},
                                 std::pair{Role::Nickname, Other}})
            for (const Column* column : columnsOf(told.first))
                if (column != nameFrom_)
                    eachValue(*column, [&](std::string_view value) {
                        add(told.second, told.second == Other ? std::string_view(column->header) : "", value);
                    });
        if (const std::string birthday = birthdayText(); !birthday.empty()) add(Birthday, {}, birthday);
        tellAddresses(add);
        for (const Column* column : columnsOf(Role::Note))
            eachValue(*column, [&](std::string_view note) { add(Note, {}, note); });
        for (const Column* column : columnsOf(Role::Photo))
            if (!Trim(field(column->at)).empty()) add(Photo, {}, {});
        for (const Column* column : columnsOf(Role::Groups))
            if (const std::string_view groups = Trim(field(column->at)); !groups.empty() && !onlyEveryonesGroup(groups))
                add(Other, column->header, groups);
        for (size_t at = 0; at < fields_->size(); ++at) {
            if (at < layout_.understood.size() && layout_.understood[at]) continue;
            if (const std::string_view value = Trim(field(at)); !value.empty() && !nothingWritten(value))
                add(Other, itemize_ ? headerOf(at) : std::string(), value);
        }
    }

    // The birthday as the file gives it, or "" when it gives none.
    std::string birthdayText() const
    {
        if (const Column* birthday = first(Role::Birthday)) {
            const std::string_view text = Trim(field(birthday->at));
            return nothingWritten(text) ? std::string() : std::string(text);
        }
        const Column *year = first(Role::BirthYear), *month = first(Role::BirthMonth), *day = first(Role::BirthDay);
        if (!year && !month && !day) return {};
        auto part = [&](const Column* column) {
            return column ? std::string(Trim(field(column->at))) : std::string("?");
        };
        return part(year) + "-" + part(month) + "-" + part(day);
    }

    // Each address once, as its whole text when a column has it, else its parts joined.
    template <class Add>
    void tellAddresses(Add& add)
    {
        addresses_.clear();
        for (const Role role : {Role::AddressText, Role::Address})
            for (const Column* column : columnsOf(role)) {
                const std::string_view text = Trim(field(column->at));
                if (text.empty()) continue;
                auto address = std::find_if(addresses_.begin(), addresses_.end(),
                                            [&](const Address& a) { return a.number == column->role.number; });
                if (address == addresses_.end())
                    address = addresses_.insert(addresses_.end(), Address{column->role.number, {}, false});
                if (!itemize_ || (role == Role::Address && address->whole)) continue;
                if (!address->text.empty()) address->text += ", ";
                address->text += text;
                address->whole |= role == Role::AddressText;
            }
        for (const Address& address : addresses_) add(LeftBehindKind::Address, {}, address.text);
    }

    std::string headerOf(size_t at) const
    {
        if (at < layout_.headers.size() && !Trim(layout_.headers[at]).empty())
            return std::string(Trim(layout_.headers[at]));
        return textf("столбец %s", {IntToStr(static_cast<int64_t>(at + 1))});
    }

    const Layout& layout_;
    const CalendarDay& today_;
    const bool itemize_;
    const std::vector<std::string>* fields_ = nullptr;
    const Column* nameFrom_ = nullptr;   // the column the name fell back to
    const Column* phoneFrom_ = nullptr;  // the column of the stored phone
    std::vector<std::string> numbers_;
    struct Address {
        int number = 0;
        std::string text;
        bool whole = false;
    };
    std::vector<Address> addresses_;
};

bool allBlank(const std::vector<std::string>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return Trim(f).empty(); });
}

std::string columnName(const Layout& layout, size_t at)
{
    if (at < layout.headers.size() && !Trim(layout.headers[at]).empty())
        return textf("столбец «%s»", {Trim(layout.headers[at])});
    return textf("столбец %s", {IntToStr(at + 1)});
}

// What is wrong with a row that is not text in the file's encoding: its first field that
// is not, and its first byte that is not (fields are split on the bytes as they are: the
// quote and the delimiters are ASCII, which the encodings a file is read in keep as they
// are, and no byte of a character in them takes their place).
std::string unreadableRow(std::string_view row, const Layout& layout, const std::string& encoding)
{
    std::vector<std::string> fields;
    splitRow(row, layout.delimiter, fields);
    for (size_t at = 0; at < fields.size(); ++at)
        if (const auto flaw = charset::firstFlaw(encoding, fields[at]))
            return columnName(layout, at) + ": " + charset::flawText(encoding, fields[at], *flaw);
    return textf("строка не читается как текст в кодировке %s", {encoding});
}

// The columns whose text only decides (an age, a birthday, a phone's kind) and is not
// stored: the check of the entry never sees them, so they are checked as they are read.
std::vector<const Column*> decidingColumns(const Layout& layout)
{
    std::vector<const Column*> deciding;
    for (Role role : {Role::Age, Role::Birthday, Role::BirthYear, Role::BirthMonth, Role::BirthDay,
                      Role::PhoneLabel})
        for (const Column* column : layout.byRole[static_cast<size_t>(role)]) deciding.push_back(column);
    return deciding;
}

// The first of those columns in the row whose text is not UTF-8, as the user is told it;
// "" when there is none. Most such fields are a few ASCII digits, looked at in place.
std::string badDecidingField(const Layout& layout, const std::vector<const Column*>& deciding,
                             const std::vector<std::string>& fields)
{
    for (const Column* column : deciding) {
        if (column->at >= fields.size()) continue;
        const std::string& text = fields[column->at];
        if (utf8::ascii(text) || utf8::valid(text))
            continue;
        const auto flaw = charset::firstFlaw("UTF-8", text);
        return columnName(layout, column->at) + ": " +
               (flaw ? charset::flawText("UTF-8", text, *flaw) : std::string(_("неверный текст в кодировке UTF-8")));
    }
    return {};
}

} // namespace

std::vector<Problem> readCsv(InputLines& in, const CalendarDay& today,
                             const std::function<void(const ImportedEntry&)>& take, bool nameLeftBehind)
{
    const std::string encoding = csvEncoding(in);
    const bool utf8 = encoding == "UTF-8";
    std::string_view line;
    std::string row, decoded;
    ImportedEntry entry;
    // The row's text as UTF-8; false when it is not valid in the file's character set.
    auto readable = [&](std::string& text) {
        if (utf8) return true;
        decoded.clear();
        if (!charset::toUtf8(encoding, text, decoded)) return false;
        text.swap(decoded);
        return true;
    };

    bool header = false;
    while (!header && in.next(line)) header = !Trim(line).empty();
    // Excel reads, and some programs write, a first line "sep=;" that names the delimiter.
    std::optional<char> delimiter;
    if (header && line.size() == 5 && startsWithLetters(line, "sep=")) {
        delimiter = line[4];
        header = false;
        while (!header && in.next(line)) header = !Trim(line).empty();
    }
    if (!header) return {};  // nothing but blank lines: no entries
    entry.line = in.lineNumber();
    row.assign(line);
    if (!readable(row)) {
        Layout raw;
        raw.delimiter = delimiter.value_or(',');
        entry.problems.push_back({entry.line, textf("заголовок, %s", {unreadableRow(row, raw, encoding)})});
        take(entry);
        return {};
    }
    Layout layout = headerLayout(row, delimiter);
    indexByRole(layout);
    if (const std::string problem = headerProblem(layout); !problem.empty()) {
        entry.problems.push_back({entry.line, problem});
        take(entry);
        return {};
    }
    std::vector<Problem> notes;
    if (!layout.unknownPhones.empty())
        notes.push_back({entry.line, textf("столбцы, похожие на телефоны, не распознаны и не прочитаны: %s",
                                           {quotedList(layout.unknownPhones)})});
    RowReader reader(layout, today, nameLeftBehind);
    const std::vector<const Column*> deciding = decidingColumns(layout);
    std::vector<std::string> fields;
    RowLines lines(in);
    while (lines.next(line)) {
        if (Trim(line).empty()) continue;
        entry.clear();
        entry.line = lines.lineNumber();
        row.assign(line);
        // A quoted field may hold line breaks: the row goes on below, as far as the end of
        // the file or kLongestLine of text. A quote that does not close by then refuses
        // the row, on the line where it opened, and the lines after that one are read
        // again as rows of their own: inside the quote their quotes all came in pairs, so
        // none of them opens another, and no line is read more than twice.
        if (!splitRow(row, layout.delimiter, fields)) {
            size_t openLine = entry.line, openEnd = row.size();
            bool closed = false, tooLong = false, openedHere = false;
            while (lines.next(line)) {
                if (row.size() + 1 + line.size() > InputLines::kLongestLine) {
                    lines.giveAgain();
                    tooLong = true;
                    break;
                }
                // Room for the longest row once it is seen to be long, so that it is
                // never copied as it grows: fresh memory costs more than the text.
                if (row.size() + line.size() >= kLongRow && row.capacity() < InputLines::kLongestLine)
                    row.reserve(InputLines::kLongestLine);
                row += '\n';
                row.append(line);
                if (!quoteOpenAfter(line, layout.delimiter, true, openedHere)) {
                    closed = true;
                    break;
                }
                if (openedHere) openLine = lines.lineNumber(), openEnd = row.size();
            }
            if (!closed) {
                entry.problems.push_back(
                    {openLine, tooLong ? textf("кавычка не закрыта и через %s МиБ текста; строки после этой "
                                               "прочитаны как отдельные записи",
                                               {IntToStr(static_cast<int64_t>(InputLines::kLongestLine >> 20))})
                                       : std::string(_("кавычка не закрыта до конца файла; строки после этой "
                                                       "прочитаны как отдельные записи"))});
                take(entry);
                if (openEnd < row.size()) {
                    // The row's own text becomes the lines to read again, not a copy of it.
                    row.erase(0, openEnd + 1);
                    row += '\n';
                    lines.readAgain(std::move(row), openLine + 1);
                    row.clear();
                }
                continue;
            }
            splitRow(row, layout.delimiter, fields);
        }
        if (!readable(row)) {
            entry.problems.push_back({entry.line, unreadableRow(row, layout, encoding)});
            take(entry);
            continue;
        }
        if (!utf8) splitRow(row, layout.delimiter, fields);
        if (utf8) {
            if (std::string bad = badDecidingField(layout, deciding, fields); !bad.empty()) {
                entry.problems.push_back({entry.line, std::move(bad)});
                take(entry);
                continue;
            }
        }
        reader.read(fields, entry);
        // A row of empty cells, as Google writes them, is no entry at all.
        const bool nothing = entry.name.empty() && entry.phone.empty() && !entry.age && entry.problems.empty();
        if (nothing && allBlank(fields)) continue;
        take(entry);
    }
    return notes;
}
