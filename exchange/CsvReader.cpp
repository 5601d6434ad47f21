#include "CsvReader.h"

#include "ByteSpelling.h"
#include "EntryCheck.h"
#include "Utf8.h"
#include "runtime/SysUtils.h"

#include <algorithm>
#include <array>

namespace {

enum Column { kName, kPhone, kAge, kColumns };
constexpr size_t kAbsent = static_cast<size_t>(-1);

// The header's name in lower case: Latin and Russian letters are all it needs.
std::u32string folded(std::string_view text)
{
    std::u32string out;
    for (size_t at = 0; at < text.size();) {
        char32_t ch = utf8::next(text, at);
        if (ch >= U'A' && ch <= U'Z') ch += 32;
        else if (ch >= U'А' && ch <= U'Я') ch += 32;
        else if (ch == U'Ё') ch = U'ё';
        out += ch;
    }
    return out;
}

int columnOf(std::string_view header)
{
    const std::u32string name = folded(Trim(header));
    if (name == U"фио" || name == U"name") return kName;
    if (name == U"телефон" || name == U"phone") return kPhone;
    if (name == U"возраст" || name == U"age") return kAge;
    return -1;
}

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

struct Layout {
    char delimiter = ',';
    std::array<size_t, kColumns> column{kAbsent, kAbsent, kAbsent};
};

// The delimiter under which the header names the most known columns.
Layout headerLayout(std::string_view header)
{
    Layout best;
    int bestKnown = 0;
    std::vector<std::string> names;
    for (char delimiter : {',', ';', '\t'}) {
        splitRow(header, delimiter, names);
        Layout layout;
        layout.delimiter = delimiter;
        int known = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            const int column = columnOf(names[i]);
            if (column >= 0 && layout.column[column] == kAbsent) {
                layout.column[column] = i;
                ++known;
            }
        }
        if (known > bestKnown) best = layout, bestKnown = known;
    }
    return best;
}

} // namespace

void readCsv(InputLines& in, const std::function<void(const ImportedEntry&)>& take)
{
    std::string_view line;
    std::string row;
    ImportedEntry entry;
    while (in.next(line) && Trim(line).empty()) {
    }
    const size_t headerLine = in.lineNumber();
    // Windows-1251 text is next to never valid UTF-8: a header that is not UTF-8 is read
    // as Windows-1251, and so is each field of the rows that is not (see ImportedEntry).
    if (utf8::valid(line)) {
        row.assign(line);
    } else {
        row.clear();
        ByteSpelling::plain().append(row, line);
    }
    const Layout layout = headerLayout(row);
    if (layout.column[kName] == kAbsent) {
        entry.line = headerLine;
        entry.problems.push_back({headerLine, "в заголовке нет столбца ФИО (или name): "
                                              "первая строка файла CSV называет столбцы"});
        take(entry);
        return;
    }
    std::vector<std::string> fields;
    while (in.next(line)) {
        if (Trim(line).empty()) continue;
        entry.clear();
        entry.line = in.lineNumber();
        entry.textMayBeWindows1251 = true;
        row.assign(line);
        // A quoted field may hold line breaks: the row goes on below.
        while (!splitRow(row, layout.delimiter, fields) && in.next(line)) {
            row += '\n';
            row.append(line);
        }
        auto field = [&](Column column) -> std::string_view {
            const size_t at = layout.column[column];
            return at < fields.size() ? std::string_view(fields[at]) : std::string_view();
        };
        entry.name = field(kName);
        entry.phone = field(kPhone);
        if (!Trim(field(kAge)).empty()) readAge(entry, field(kAge), entry.line);
        take(entry);
    }
}
