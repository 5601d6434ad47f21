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

// One property of a card, as its content line has it: views of the line.
struct Property {
    size_t line = 0;
    std::string_view name;  // without its group
    std::vector<std::pair<std::string_view, std::string_view>> params;
    std::string_view value;  // as written: still encoded and escaped

    bool is(std::string_view wanted) const { return sameLetters(name, wanted); }

    const std::string_view* param(std::string_view key) const
    {
        for (const auto& [k, v] : params)
            if (sameLetters(k, key)) return &v;
        return nullptr;
    }
    // Whether a parameter lists the value among its comma-separated values, in any case.
    bool lists(std::string_view key, std::string_view wanted) const
    {
        for (const auto& [k, v] : params) {
            if (!sameLetters(k, key)) continue;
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
    // The name in capitals, as problems tell it.
    std::string shownName() const
    {
        std::string out(name);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return out;
    }
};

// A parameter written without a name, as vCard 2.1 allows (TEL;CELL;PREF:...), is a type,
// or the encoding when it names one.
std::string_view bareParameterName(std::string_view value)
{
    for (std::string_view encoding : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"})
        if (sameLetters(value, encoding)) return "ENCODING";
    return "TYPE";
}

// Splits "group.NAME;param=value;...:value"; false when there is no colon.
bool parseContentLine(std::string_view line, Property& property)
{
    size_t at = 0;
    while (at < line.size() && line[at] != ';' && line[at] != ':') ++at;
    if (at == line.size()) return false;
    property.name = line.substr(0, at);
    if (const size_t dot = property.name.rfind('.'); dot != std::string_view::npos)
        property.name.remove_prefix(dot + 1);
    property.params.clear();
    while (line[at] == ';') {
        const size_t start = ++at;
        bool quoted = false;
        while (at < line.size() && (quoted || (line[at] != ';' && line[at] != ':'))) {
            if (line[at] == '"') quoted = !quoted;
            ++at;
        }
        if (at == line.size()) return false;
        const std::string_view param = line.substr(start, at - start);
        const size_t equals = param.find('=');
        if (equals == std::string_view::npos) {
            property.params.emplace_back(bareParameterName(param), param);
        } else {
            std::string_view value = param.substr(equals + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            property.params.emplace_back(param.substr(0, equals), value);
        }
    }
    property.value = line.substr(at + 1);
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool quotedPrintable(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The value as UTF-8 text, still escaped: its transfer encoding undone and its character
// set converted, in scratch when it needs either. false with the problem added when it
// cannot be. Whether it is UTF-8 is for the check of the entry to tell.
bool decodedValue(const Property& property, std::string& scratch, std::string_view& text,
                  std::vector<Problem>& problems)
{
    text = property.value;
    const std::string_view* encoding = property.param("ENCODING");
    const std::string_view* charset = property.param("CHARSET");
    auto fail = [&](const std::string& what) {
        problems.push_back({property.line, property.shownName() + ": " + what});
        return false;
    };
    std::string decoded;
    if (encoding && sameLetters(*encoding, "QUOTED-PRINTABLE")) {
        if (!quotedPrintable(text, decoded)) return fail("неверная запись quoted-printable");
        scratch.swap(decoded);
        text = scratch;
    } else if (encoding && !sameLetters(*encoding, "8BIT") && !sameLetters(*encoding, "7BIT")) {
        return fail("кодирование " + std::string(*encoding) + " не поддерживается");
    }
    if (!charset || sameLetters(*charset, "UTF-8") || sameLetters(*charset, "US-ASCII")) return true;
    if (!sameLetters(*charset, "WINDOWS-1251") && !sameLetters(*charset, "CP1251"))
        return fail("кодировка " + std::string(*charset) + " не поддерживается");
    decoded.clear();
    ByteSpelling::plain().append(decoded, text);
    scratch.swap(decoded);
    text = scratch;
    return true;
}

// Undoes the escapes of a text value: \\ \, \; \: and \n or \N for a line break.
void unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t backslash = text.find('\\', i);
        if (backslash == std::string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, backslash - i));
        i = backslash;
        if (i + 1 == text.size()) {
            out += '\\';
            return;
        }
        const char next = text[++i];
        if (next == 'n' || next == 'N')
            out += '\n';
        else if (next == '\\' || next == ',' || next == ';' || next == ':')
            out += next;
        else
            out.append({'\\', next});
    }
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
    std::string name, text;
    const auto components = splitUnescaped(n, ';');
    for (size_t i = 0; i < std::min<size_t>(components.size(), 3); ++i) {
        for (std::string_view piece : splitUnescaped(components[i], ',')) {
            unescape(piece, text);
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

// The properties of one card that make an entry, taken as they come.
class Card {
public:
    void start(size_t line)
    {
        entry_.clear();
        entry_.line = line;
        haveFn_ = haveN_ = havePhone_ = preferredPhone_ = haveAge_ = haveBirthday_ = false;
    }

    void problem(Problem problem) { entry_.problems.push_back(std::move(problem)); }

    void add(const Property& property)
    {
        if (property.is("FN") && !haveFn_) {
            haveFn_ = true;
            entry_.nameLine = property.line;
            if (decoded(property)) unescape(text_, entry_.name);
        } else if (property.is("N") && !haveN_) {
            haveN_ = true;
            nLine_ = property.line;
            if (decoded(property)) n_.assign(text_);
        } else if (property.is("TEL")) {
            // The first one marked preferred, else the first one.
            const bool preferred = property.lists("TYPE", "PREF") ||
                                   (property.param("PREF") && *property.param("PREF") == "1");
            if (havePhone_ && (preferredPhone_ || !preferred)) return;
            havePhone_ = true;
            preferredPhone_ = preferred;
            entry_.phoneLine = property.line;
            if (!decoded(property)) return;
            unescape(text_, entry_.phone);
            if (startsWithLetters(entry_.phone, "tel:")) entry_.phone.erase(0, 4);
        } else if (property.is("X-NOTEBOOK-AGE") && !haveAge_) {
            haveAge_ = true;
            if (decoded(property)) readAge(entry_, text_, property.line);
        } else if (property.is("BDAY") && !haveBirthday_) {
            haveBirthday_ = true;
            birthdayLine_ = property.line;
            if (decoded(property)) birthday_.assign(text_);
            else birthday_.clear();
        }
    }

    const ImportedEntry& finish(const CalendarDay& today)
    {
        if (entry_.name.empty() && haveN_) {
            entry_.name = joinedName(n_);
            entry_.nameLine = nLine_;
        }
        if (!haveAge_ && haveBirthday_ && !birthday_.empty()) {
            bool understood = true;
            if (const auto born = birthday(birthday_, understood))
                entry_.age = fullYears(*born, today);
            else if (!understood)
                problem({birthdayLine_, "дата рождения «" + birthday_ +
                                            "» не распознана: нужно ГГГГ-ММ-ДД или ГГГГММДД"});
        }
        return entry_;
    }

private:
    bool decoded(const Property& property)
    {
        return decodedValue(property, scratch_, text_, entry_.problems);
    }

    ImportedEntry entry_;
    bool haveFn_ = false, haveN_ = false, havePhone_ = false, preferredPhone_ = false;
    bool haveAge_ = false, haveBirthday_ = false;
    std::string n_, birthday_, scratch_;
    std::string_view text_;  // the value decoded last, in the property or in scratch_
    size_t nLine_ = 0, birthdayLine_ = 0;
};

} // namespace

bool opensCard(std::string_view line)
{
    return startsWithLetters(line, "BEGIN:VCARD");
}

void readVCards(InputLines& in, const CalendarDay& today,
                const std::function<void(const ImportedEntry&)>& take)
{
    std::string_view line, more;
    std::string joined;  // a line put together from several
    Property property;
    Card card;
    bool inCard = false;
    size_t cardLine = 0;
    auto folded = [&] {
        const int next = in.peekByte();
        return next == ' ' || next == '\t';
    };
    while (in.next(line)) {
        const size_t lineNumber = in.lineNumber();
        // A folded line goes on after a line end and a blank.
        if (folded()) {
            joined.assign(in.line());
            while (folded() && in.next(more)) joined.append(more.substr(1));
            line = joined;
        } else {
            line = in.line();
        }
        if (line.empty()) continue;
        bool parsed = parseContentLine(line, property);
        // Quoted-printable breaks its long lines softly: "=" at the end, the rest below.
        const std::string_view* encoding = parsed ? property.param("ENCODING") : nullptr;
        if (encoding && sameLetters(*encoding, "QUOTED-PRINTABLE") && property.value.ends_with('=')) {
            if (line.data() != joined.data()) joined.assign(line);
            while (joined.back() == '=' && in.next(more)) {
                joined.pop_back();
                joined.append(more);
            }
            parsed = parseContentLine(joined, property);
        }
        property.line = lineNumber;
        const bool begin = parsed && property.is("BEGIN") && sameLetters(property.value, "VCARD");
        const bool end = parsed && property.is("END") && sameLetters(property.value, "VCARD");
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
