#include "CsvReader.h"

#include "Charset.h"
#include "ContactRoles.h"
#include "EntryCheck.h"
#include "FormulaGuard.h"
#include "TextEncoding.h"
#include "VCardProperty.h"
#include "runtime/SysUtils.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr size_t kAbsent = static_cast<size_t>(-1);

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

struct Column {
    size_t at;
    ColumnRole role;
    std::string header;
};

// Where each role is in the rows, as the header names the columns.
struct Layout {
    char delimiter = ',';
    std::vector<Column> columns;       // the understood ones, in file order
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
    for (const Column& column : layout.columns)
        layout.byRole[static_cast<size_t>(column.role.role)].push_back(&column);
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
        return "в заголовке нет столбца с именем (ФИО, name, First Name, Фамилия, FN…): "
               "первая строка файла CSV называет столбцы";
    if (!layout.unknownPhones.empty() && !layout.has(Role::Phone))
        return "столбцы телефонов не распознаны: " + quotedList(layout.unknownPhones);
    return {};
}

// The entry of one row's fields under the layout.
class RowReader {
public:
    RowReader(const Layout& layout, const CalendarDay& today) : layout_(layout), today_(today) {}

    void read(const std::vector<std::string>& fields, ImportedEntry& entry)
    {
        fields_ = &fields;
        readName(entry);
        readPhone(entry);
        readAge(entry);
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
                entry.name = Trim(field(column->at));
                entry.changes.push_back("нет ФИО, имя взято из столбца «" + column->header + "»");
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

    void readPhone(ImportedEntry& entry) const
    {
        const Column* best = nullptr;
        PhoneKind bestKind = PhoneKind::FaxOrPager;
        for (const Column* column : columnsOf(Role::Phone)) {
            if (field(column->at).empty()) continue;
            const PhoneKind kind = kindOf(*column);
            if (!best || kind < bestKind) best = column, bestKind = kind;
        }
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
            if (std::find(std::begin(kNoBirthdays), std::end(kNoBirthdays), text) != std::end(kNoBirthdays)) return;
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

    const Layout& layout_;
    const CalendarDay& today_;
    const std::vector<std::string>* fields_ = nullptr;
};

bool allBlank(const std::vector<std::string>& fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return Trim(f).empty(); });
}

} // namespace

std::vector<Problem> readCsv(InputLines& in, const CalendarDay& today,
                             const std::function<void(const ImportedEntry&)>& take)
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
    auto unreadable = [&] { return "строка не читается как текст в кодировке " + encoding; };

    while (in.next(line) && Trim(line).empty()) {
    }
    // Excel reads, and some programs write, a first line "sep=;" that names the delimiter.
    std::optional<char> delimiter;
    if (line.size() == 5 && startsWithLetters(line, "sep=")) {
        delimiter = line[4];
        in.next(line);
    }
    entry.line = in.lineNumber();
    row.assign(line);
    if (!readable(row)) {
        entry.problems.push_back({entry.line, unreadable()});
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
        notes.push_back({entry.line, "столбцы, похожие на телефоны, не распознаны и не прочитаны: " +
                                         quotedList(layout.unknownPhones)});
    RowReader reader(layout, today);
    std::vector<std::string> fields;
    while (in.next(line)) {
        if (Trim(line).empty()) continue;
        entry.clear();
        entry.line = in.lineNumber();
        row.assign(line);
        // A quoted field may hold line breaks: the row goes on below.
        while (!splitRow(row, layout.delimiter, fields) && in.next(line)) {
            row += '\n';
            row.append(line);
        }
        if (!readable(row)) {
            entry.problems.push_back({entry.line, unreadable()});
            take(entry);
            continue;
        }
        if (!utf8) splitRow(row, layout.delimiter, fields);
        reader.read(fields, entry);
        // A row of empty cells, as Google writes them, is no entry at all.
        const bool nothing = entry.name.empty() && entry.phone.empty() && !entry.age && entry.problems.empty();
        if (nothing && allBlank(fields)) continue;
        take(entry);
    }
    return notes;
}
