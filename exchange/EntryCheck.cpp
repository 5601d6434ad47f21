#include "EntryCheck.h"

#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"
#include "text/Charset.h"
#include "text/Transliteration.h"
#include "text/Utf8.h"

#include <cstdio>
#include <cstring>

namespace {

std::string codePoint(char32_t ch)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

enum class Outcome { Stored, TooLong, Foreign, Control, NotUtf8 };

// A field's text converted, or why it could not be.
struct Conversion {
    Outcome outcome = Outcome::Stored;
    size_t length = 0;     // characters, counted on past the field's end
    char32_t odd = 0;      // the foreign or control character
    std::string_view oddText;  // its UTF-8; the whole field when it is not UTF-8
};

// The UTF-8 text's Windows-1251 bytes in out.
template <size_t N>
Conversion fromUtf8(std::string_view text, char (&out)[N])
{
    const unsigned char* bytes = cp1251::byteTable();
    // Counted in a local, not through the result: a count kept in memory would make
    // every character wait for the store of the one before.
    size_t count = 0;
    auto put = [&](unsigned char byte) {
        if (count < N) out[count] = static_cast<char>(byte);
        ++count;
    };
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead >= 0x20 && lead < 0x7F) {
            put(lead);
            ++at;
            continue;
        }
        // The letters of the code page take two bytes in UTF-8: straight to the table.
        if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size()) {
            const auto second = static_cast<unsigned char>(text[at + 1]);
            const unsigned char byte = bytes[((lead & 0x1Fu) << 6) | (second & 0x3Fu)];
            if (utf8::continuation(second) && byte >= 0x20) {
                put(byte);
                at += 2;
                continue;
            }
        }
        const size_t start = at;
        const char32_t ch = utf8::next(text, at);
        if (ch == utf8::kInvalid) return {Outcome::NotUtf8, 0, 0, text};
        if (ch < 0x20 || ch == 0x7F) return {Outcome::Control, 0, ch, text.substr(start, at - start)};
        if (ch > 0xFFFF || bytes[ch] == 0) return {Outcome::Foreign, 0, ch, text.substr(start, at - start)};
        put(bytes[ch]);
    }
    return {count <= N - 1 ? Outcome::Stored : Outcome::TooLong, count, 0, {}};
}

// What is wrong, as the user is told it.
std::string refusal(const Conversion& c, const char* field, size_t capacity)
{
    switch (c.outcome) {
    case Outcome::TooLong:
        return std::string(field) + " длиннее " + IntToStr(capacity) + " знаков (" + IntToStr(c.length) + ")";
    case Outcome::Foreign:
        return std::string(field) + ": знака «" + std::string(c.oddText) + "» (" + codePoint(c.odd) +
               ") нет в кодировке Windows-1251";
    case Outcome::Control: return std::string(field) + ": управляющий символ " + codePoint(c.odd);
    case Outcome::NotUtf8:
        // The text of the files is UTF-8 by now: a vCard's own, a CSV file's decided so,
        // or what was converted from another set. What is left is not, as read.
        if (const auto flaw = charset::firstFlaw("UTF-8", c.oddText))
            return std::string(field) + ": " + charset::flawText("UTF-8", c.oddText, *flaw);
        return std::string(field) + ": неверная последовательность байтов в кодировке UTF-8";
    case Outcome::Stored: break;
    }
    return {};
}

std::string quoted(std::string_view text)
{
    return "«" + std::string(text) + "»";
}

} // namespace

std::string compactedPhone(std::string_view phone)
{
    std::string out;
    for (size_t at = 0; at < phone.size();) {
        const size_t start = at;
        const char32_t ch = utf8::next(phone, at);
        const bool separator = ch == U' ' || ch == U'-' || ch == U'.' || ch == U'/' || ch == U'(' ||
                               ch == U')' || ch == U'[' || ch == U']' || ch == U'\u00A0' ||
                               (ch >= U'\u2010' && ch <= U'\u2015') || ch == U'\u2212' || ch == U'\u202F';
        if (!separator) out.append(phone.substr(start, at - start));
    }
    return out;
}

std::optional<NoteRecord> checkEntry(const ImportedEntry& entry, std::vector<Problem>& problems,
                                     std::vector<std::string>& changes)
{
    if (!entry.problems.empty()) {
        problems.insert(problems.end(), entry.problems.begin(), entry.problems.end());
        return std::nullopt;
    }
    NoteRecord fields{};
    const size_t nameLine = entry.nameLine ? entry.nameLine : entry.line;
    const size_t phoneLine = entry.phoneLine ? entry.phoneLine : entry.line;

    Conversion fio = fromUtf8(entry.name, fields.fio);
    if (fio.outcome == Outcome::Foreign) {
        const std::string latin = withCodePageLetters(entry.name);
        const Conversion again = fromUtf8(latin, fields.fio);
        if (again.outcome == Outcome::Stored || again.outcome == Outcome::TooLong) {
            changes.push_back("в ФИО " + quoted(entry.name) + " есть знаки не из кодировки Windows-1251");
            fio = again;
        }
    }
    Conversion tel = fromUtf8(entry.phone, fields.tel);
    if (tel.outcome == Outcome::TooLong || tel.outcome == Outcome::Foreign) {
        const std::string shorter = compactedPhone(entry.phone);
        const Conversion again = fromUtf8(shorter, fields.tel);
        if (again.outcome == Outcome::Stored) {
            changes.push_back("телефон " + quoted(entry.phone) +
                              (tel.outcome == Outcome::TooLong ? " длиннее " + IntToStr(kTelCapacity) + " знаков"
                                                               : " со знаками не из кодировки Windows-1251"));
            tel = again;
        } else if (tel.outcome == Outcome::TooLong && again.outcome == Outcome::TooLong) {
            tel.length = again.length;  // the shortest it can be, as the user is told
        }
    }
    if (fio.outcome != Outcome::Stored) problems.push_back({nameLine, refusal(fio, "ФИО", kFioCapacity)});
    if (tel.outcome != Outcome::Stored) problems.push_back({phoneLine, refusal(tel, "Телефон", kTelCapacity)});
    if (!problems.empty()) return std::nullopt;
    return makeRecord({fields.fio, fio.length}, {fields.tel, tel.length}, entry.age.value_or(0));
}

void readAge(ImportedEntry& entry, std::string_view text, size_t line)
{
    entry.age = TryStrToInt(text);
    if (!entry.age)
        entry.problems.push_back({line, "возраст «" + std::string(text) +
                                            "» не целое число от -2147483648 до 2147483647"});
}

std::string unknownAge(std::string_view birthday, const std::string& why)
{
    return "дата рождения " + quoted(birthday) + " " + why + ": возраст неизвестен";
}
