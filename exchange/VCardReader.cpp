#include "VCardReader.h"

#include "ByteSpelling.h"
#include "EntryCheck.h"
#include "Utf8.h"
#include "runtime/SysUtils.h"

#include <algorithm>
#include <charconv>

namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
    });
}

bool startsWithLetters(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameLetters(text.substr(0, prefix.size()), prefix);
}

// One property of a card, as its content line has it.
struct Property {
    size_t line = 0;
    std::string name;                         // without its group, in capitals
    std::vector<std::pair<std::string, std::string>> params;  // names in capitals
    std::string value;                        // as written: still encoded and escaped

    const std::string* param(std::string_view key) const
    {
        for (const auto& [k, v] : params)
            if (k == key) return &v;
        return nullptr;
    }
    // Whether a parameter lists the value among its comma-separated values, in any case.
    bool lists(std::string_view key, std::string_view wanted) const
    {
        for (const auto& [k, v] : params) {
            if (k != key) continue;
            std::string_view rest = v;
            for (;;) {
                const size_t comma = rest.find(',');
                if (sameLetters(rest.substr(0, comma), wanted)) return true;
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        return false;
    }
};

// A parameter written without a name, as vCard 2.1 allows (TEL;CELL;PREF:...), is a type,
// or the encoding when it names one.
std::string bareParameterName(std::string_view value)
{
    for (std::string_view encoding : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"})
        if (sameLetters(value, encoding)) return "ENCODING";
    return "TYPE";
}

std::string capitals(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Splits "group.NAME;param=value;...:value"; false when there is no colon.
bool parseContentLine(const std::string& line, Property& property)
{
    size_t at = 0;
    const size_t nameEnd = line.find_first_of(";:");
    if (nameEnd == std::string::npos) return false;
    std::string_view name(line.data(), nameEnd);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    property.name = capitals(name);
    property.params.clear();
    at = nameEnd;
    while (line[at] == ';') {
        const size_t start = ++at;
        bool quoted = false;
        while (at < line.size() && (quoted || (line[at] != ';' && line[at] != ':'))) {
            if (line[at] == '"') quoted = !quoted;
            ++at;
        }
        if (at == line.size()) return false;
        std::string_view param(line.data() + start, at - start);
        const size_t equals = param.find('=');
        if (equals == std::string_view::npos) {
            property.params.emplace_back(bareParameterName(param), std::string(param));
        } else {
            std::string_view value = param.substr(equals + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            property.params.emplace_back(capitals(param.substr(0, equals)), std::string(value));
        }
    }
    property.value.assign(line, at + 1);
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> quotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The value as UTF-8 text, still escaped: its transfer encoding undone and its character
// set converted. nullopt with the problem added when it cannot be.
std::optional<std::string> decodedValue(const Property& property, std::vector<Problem>& problems)
{
    std::string text = property.value;
    if (const std::string* encoding = property.param("ENCODING")) {
        if (sameLetters(*encoding, "QUOTED-PRINTABLE")) {
            auto decoded = quotedPrintable(text);
            if (!decoded) {
                problems.push_back({property.line, property.name + ": неверная запись quoted-printable"});
                return std::nullopt;
            }
            text = std::move(*decoded);
        } else if (!sameLetters(*encoding, "8BIT") && !sameLetters(*encoding, "7BIT")) {
            problems.push_back({property.line, property.name + ": кодирование " + *encoding + " не поддерживается"});
            return std::nullopt;
        }
    }
    if (const std::string* charset = property.param("CHARSET")) {
        if (sameLetters(*charset, "WINDOWS-1251") || sameLetters(*charset, "CP1251")) {
            std::string converted;
            ByteSpelling::plain().append(converted, text);
            return converted;
        }
        if (!sameLetters(*charset, "UTF-8") && !sameLetters(*charset, "US-ASCII")) {
            problems.push_back({property.line, property.name + ": кодировка " + *charset + " не поддерживается"});
            return std::nullopt;
        }
    }
    if (!utf8::valid(text)) {
        problems.push_back({property.line, property.name + ": неверная последовательность байтов UTF-8"});
        return std::nullopt;
    }
    return text;
}

// Undoes the escapes of a text value: \\ \, \; \: and \n or \N for a line break.
std::string unescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n' || next == 'N')
            out += '\n';
        else if (next == '\\' || next == ',' || next == ';' || next == ':')
            out += next;
        else
            out.append({'\\', next});
    }
    return out;
}

// Splits at the separator where it is not escaped.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// N as one name: surname, given names, additional names, each list joined by blanks.
std::string joinedName(std::string_view n)
{
    std::string name;
    const auto components = splitUnescaped(n, ';');
    for (size_t i = 0; i < std::min<size_t>(components.size(), 3); ++i) {
        for (std::string_view piece : splitUnescaped(components[i], ',')) {
            const std::string text = unescaped(piece);
            if (text.empty()) continue;
            if (!name.empty()) name += ' ';
            name += text;
        }
    }
    return name;
}

bool readNumber(std::string_view text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// The birthday of YYYY-MM-DD or YYYYMMDD, a time after "T" allowed. A day without a year
// (--MMDD, --MM-DD) gives no age: nullopt with no problem.
std::optional<CalendarDay> birthday(std::string_view text, bool& understood)
{
    understood = true;
    text = Trim(text);
    if (text.starts_with("--")) return std::nullopt;
    text = text.substr(0, text.find('T'));
    CalendarDay day;
    bool ok = false;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        ok = readNumber(text.substr(0, 4), day.year) && readNumber(text.substr(5, 2), day.month) &&
             readNumber(text.substr(8, 2), day.day);
    else if (text.size() == 8)
        ok = readNumber(text.substr(0, 4), day.year) && readNumber(text.substr(4, 2), day.month) &&
             readNumber(text.substr(6, 2), day.day);
    if (!ok || day.month < 1 || day.month > 12 || day.day < 1 || day.day > daysInMonth(day.year, day.month)) {
        understood = false;
        return std::nullopt;
    }
    return day;
}

int fullYears(const CalendarDay& born, const CalendarDay& today)
{
    const bool hadBirthday = today.month > born.month || (today.month == born.month && today.day >= born.day);
    return today.year - born.year - (hadBirthday ? 0 : 1);
}

// The properties of one card that make an entry.
class Card {
public:
    void start(size_t line)
    {
        entry_.clear();
        entry_.line = line;
        fn_.reset(), n_.reset(), age_.reset(), bday_.reset();
        tels_.clear();
    }

    void add(const Property& property)
    {
        const std::string& name = property.name;
        if (name == "FN" && !fn_) fn_ = property;
        else if (name == "N" && !n_) n_ = property;
        else if (name == "TEL") tels_.push_back(property);
        else if (name == "X-NOTEBOOK-AGE" && !age_) age_ = property;
        else if (name == "BDAY" && !bday_) bday_ = property;
    }

    void problem(Problem problem) { entry_.problems.push_back(std::move(problem)); }

    const ImportedEntry& finish(const CalendarDay& today)
    {
        auto& problems = entry_.problems;
        if (fn_) {
            if (auto text = decodedValue(*fn_, problems)) entry_.name = unescaped(*text);
            entry_.nameLine = fn_->line;
        }
        if (entry_.name.empty() && n_) {
            if (auto text = decodedValue(*n_, problems)) entry_.name = joinedName(*text);
            entry_.nameLine = n_->line;
        }
        if (const Property* tel = phone())
            if (auto text = decodedValue(*tel, problems)) {
                entry_.phoneLine = tel->line;
                entry_.phone = unescaped(*text);
                if (startsWithLetters(entry_.phone, "tel:")) entry_.phone.erase(0, 4);
            }
        if (age_) {
            if (auto text = decodedValue(*age_, problems)) readAge(entry_, *text, age_->line);
        } else if (bday_) {
            if (auto text = decodedValue(*bday_, problems)) {
                bool understood = true;
                if (const auto born = birthday(*text, understood))
                    entry_.age = fullYears(*born, today);
                else if (!understood)
                    problems.push_back({bday_->line, "дата рождения «" + *text + "» не распознана: нужно ГГГГ-ММ-ДД или ГГГГММДД"});
            }
        }
        return entry_;
    }

private:
    const Property* phone() const
    {
        for (const Property& tel : tels_)
            if (tel.lists("TYPE", "PREF") || (tel.param("PREF") && *tel.param("PREF") == "1")) return &tel;
        return tels_.empty() ? nullptr : &tels_.front();
    }

    ImportedEntry entry_;
    std::optional<Property> fn_, n_, age_, bday_;
    std::vector<Property> tels_;
};

} // namespace

bool opensCard(std::string_view line)
{
    return startsWithLetters(line, "BEGIN:VCARD");
}

void readVCards(InputLines& in, const CalendarDay& today,
                const std::function<void(const ImportedEntry&)>& take)
{
    std::string line, more;
    Property property;
    Card card;
    bool inCard = false;
    size_t cardLine = 0;
    while (in.next(line)) {
        const size_t lineNumber = in.lineNumber();
        // A folded line goes on after a line end and a blank.
        for (const std::string* following; (following = in.peek()) && !following->empty() &&
                                           (following->front() == ' ' || following->front() == '\t');) {
            in.next(more);
            line.append(more, 1);
        }
        if (line.empty()) continue;
        const bool parsed = parseContentLine(line, property);
        // Quoted-printable breaks its long lines softly: "=" at the end, the rest below.
        if (parsed && property.param("ENCODING") && sameLetters(*property.param("ENCODING"), "QUOTED-PRINTABLE")) {
            while (!property.value.empty() && property.value.back() == '=' && in.next(more)) {
                property.value.pop_back();
                property.value += more;
            }
        }
        property.line = lineNumber;
        const bool begin = parsed && property.name == "BEGIN" && sameLetters(property.value, "VCARD");
        const bool end = parsed && property.name == "END" && sameLetters(property.value, "VCARD");
        if (!inCard) {
            if (begin) {
                inCard = true;
                cardLine = lineNumber;
                card.start(lineNumber);
                continue;
            }
            ImportedEntry stray;
            stray.line = lineNumber;
            stray.problems.push_back({lineNumber, "строка вне карточки vCard (BEGIN:VCARD … END:VCARD)"});
            take(stray);
            continue;
        }
        if (end) {
            take(card.finish(today));
            inCard = false;
        } else if (!parsed) {
            // Reported with the card, whose entry is then not stored: what the line
            // meant to say is unknown.
            card.problem({lineNumber, "строка без двоеточия между свойством и значением"});
        } else {
            card.add(property);
        }
    }
    if (inCard) {
        ImportedEntry unfinished = card.finish(today);
        unfinished.problems.push_back({cardLine, "карточка не закончена строкой END:VCARD"});
        take(unfinished);
    }
}
