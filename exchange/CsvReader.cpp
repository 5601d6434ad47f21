#include "CsvReader.h"

#include "ByteSpelling.h"
#include "EntryCheck.h"
#include "Utf8.h"
#include "runtime/SysUtils.h"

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
    fields.clear();
    fields.emplace_back();
    bool quoted = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        std::string& field = fields.back();
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < row.size() && row[i + 1] == '"')
                field += '"', ++i;
            else
                quoted = false;
        } else if (c == delimiter) {
            fields.emplace_back();
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else {
            field += c;
        }
    }
    return !quoted;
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
    std::string row, more, converted;
    ImportedEntry entry;
    while (in.next(row) && Trim(row).empty()) {
    }
    const size_t headerLine = in.lineNumber();
    // Windows-1251 text is next to never valid UTF-8: a line that is not UTF-8 is taken
    // for Windows-1251, the code page a spreadsheet saves CSV in on Russian Windows.
    auto text = [&](std::string& bytes) -> std::string& {
        if (utf8::valid(bytes)) return bytes;
        converted.clear();
        ByteSpelling::plain().append(converted, bytes);
        bytes.swap(converted);
        return bytes;
    };
    const Layout layout = headerLayout(text(row));
    if (layout.column[kName] == kAbsent) {
        entry.line = headerLine;
        entry.problems.push_back({headerLine, "в заголовке нет столбца ФИО (или name): "
                                              "первая строка файла CSV называет столбцы"});
        take(entry);
        return;
    }
    std::vector<std::string> fields;
    while (in.next(row)) {
        entry.clear();
        entry.line = in.lineNumber();
        if (Trim(row).empty()) continue;
        // A quoted field may hold line breaks: the row goes on below.
        text(row);
        while (!splitRow(row, layout.delimiter, fields) && in.next(more)) {
            row += '\n';
            row += text(more);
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
