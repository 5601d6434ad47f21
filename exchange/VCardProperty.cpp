#include "VCardProperty.h"

#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "text/Charset.h"
#include "text/FileEncoding.h"
#include "text/Utf8.h"

#include <algorithm>

namespace {

// A parameter written without a name, as vCard 2.1 allows (TEL;CELL;PREF:...), is a type,
// or the encoding when it names one.
std::string_view bareParameterName(std::string_view value)
{
    // BASE64 is listed although decodedValue refuses it: filed under ENCODING it gets a problem,
    // while as a TYPE its value would pass for plain text.
    for (std::string_view encoding : {"QUOTED-PRINTABLE", "BASE64", "8BIT", "7BIT"})
        if (sameLetters(value, encoding)) return "ENCODING";
    return "TYPE";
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
        // Both hex digits must be there, so a "=" left at the end fails; soft breaks have to be
        // joined before this is called.
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Splits at the separator where it is not escaped.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Steps over the escaped character, so "a\;b;c" gives "a\;b" and "c". Empty text still
            // gives one empty part.
            ++i;
        } else if (text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

bool sameLetters(std::string_view a, std::string_view b)
{
    // Giving both ends makes texts of different length unequal. Bytes beyond ASCII must match
    // exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
    });
}

bool startsWithLetters(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameLetters(text.substr(0, prefix.size()), prefix);
}

const std::string_view* Property::param(std::string_view key) const
{
    // The first parameter of that name wins; the pointer goes into params and dies when they are
    // next filled.
    for (const auto& [k, v] : params)
        if (sameLetters(k, key)) return &v;
    return nullptr;
}

std::string Property::shownName() const
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool phoneIsUri(const Property& tel, bool version4)
{
    const std::string_view* type = tel.param("VALUE");
    return type ? sameLetters(*type, "uri") : version4;
}

bool parseContentLine(std::string_view line, Property& property)
{
    size_t at = 0;
    while (at < line.size() && line[at] != ';' && line[at] != ':') ++at;
    if (at == line.size()) return false;
    property.name = line.substr(0, at);
    // "item1.TEL" becomes "TEL".
    if (const size_t dot = property.name.rfind('.'); dot != std::string_view::npos)
        property.name.remove_prefix(dot + 1);
    // The caller may reuse one property for many lines. When parsing fails it can be left half
    // filled, so its fields count only after true.
    property.params.clear();
    while (line[at] == ';') {
        const size_t start = ++at;
        bool quoted = false;
        // Inside quotes ";" and ":" belong to the value; a quote never closed runs to the end of
        // the line and fails the parse.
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
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            property.params.emplace_back(param.substr(0, equals), value);
        }
    }
    // Only the first colon outside quotes separates, so "TEL:tel:+7" keeps "tel:+7" as its value.
    property.value = line.substr(at + 1);
    return true;
}

bool decodedValue(const Property& property, std::string& scratch, std::string_view& text,
                  std::vector<Problem>& problems, std::string* note)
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
        if (!quotedPrintable(text, decoded)) return fail(_("неверная запись quoted-printable"));
        scratch.swap(decoded);
        text = scratch;
    } else if (encoding && !sameLetters(*encoding, "8BIT") && !sameLetters(*encoding, "7BIT")) {
        return fail(textf("кодирование %s не поддерживается", {*encoding}));
    }
    if (!charset) {
        // The file is UTF-8 with a few bytes that are not: the check of the entry refuses them.
        if (utf8::valid(text) || property.fileCharset == "UTF-8") return true;
        const std::string set = property.fileCharset.empty() ? codePageOfText(text) : std::string(property.fileCharset);
        if (!charset::toUtf8(set, text, decoded))
            return fail(textf("значение без CHARSET не читается как текст в кодировке %s", {set}));
        if (note && property.fileCharset.empty())
            *note = property.shownName() + ": " +
                    textf("значение без CHARSET не в UTF-8 и прочитано в кодировке %s", {set});
        scratch.swap(decoded);
        text = scratch;
        return true;
    }
    if (sameLetters(*charset, "UTF-8") || sameLetters(*charset, "US-ASCII")) return true;
    if (!charset::known(*charset)) return fail(textf("кодировка %s не поддерживается", {*charset}));
    if (!utf8::ascii(text) && utf8::valid(text)) {
        if (note)
            *note = property.shownName() + ": " +
                    textf("значение помечено CHARSET=%s, но записано в UTF-8 и прочитано как UTF-8", {*charset});
        return true;
    }
    decoded.clear();
    if (!charset::toUtf8(*charset, text, decoded))
        return fail(textf("значение не читается как текст в кодировке %s", {*charset}));
    scratch.swap(decoded);
    text = scratch;
    return true;
}

void unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t backslash = text.find('\\', i);
        // Plain stretches are copied whole, up to the next backslash.
        if (backslash == std::string_view::npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, backslash - i));
        i = backslash;
        // A backslash with nothing after it stays as written, as does one before a character that
        // is no known escape.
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

std::string_view firstComponent(std::string_view value)
{
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') ++i;
        else if (value[i] == ';' || value[i] == ',') return value.substr(0, i);
    }
    return value;
}

std::string joinedName(std::string_view n)
{
    std::string name, text;
    const auto components = splitUnescaped(n, ';');
    // Components after the third are left out, and empty pieces add no blank: "A;B,C;;D" gives "A
    // B C".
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

std::string joinedComponents(std::string_view value)
{
    std::string joined, text;
    for (std::string_view component : splitUnescaped(value, ';')) {
        unescape(component, text);
        if (Trim(text).empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += Trim(text);
    }
    return joined;
}
