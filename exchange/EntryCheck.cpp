#include "EntryCheck.h"

#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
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

// The refusals of one field, a sentence each, with the field named in the words a
// translation needs.
struct RefusalWords {
    const char* tooLong;   // the capacity, the length
    const char* foreign;   // the character, its code point
    const char* control;   // its code point
    const char* notUtf8;   // what is wrong with the bytes
    const char* badBytes;
};

constexpr RefusalWords kFioRefusals{
    N_("ФИО длиннее %s знаков (%s)"), N_("ФИО: знака «%s» (%s) нет в кодировке Windows-1251"),
    N_("ФИО: управляющий символ %s"), N_("ФИО: %s"), N_("ФИО: неверная последовательность байтов в кодировке UTF-8")};
constexpr RefusalWords kTelRefusals{
    N_("Телефон длиннее %s знаков (%s)"), N_("Телефон: знака «%s» (%s) нет в кодировке Windows-1251"),
    N_("Телефон: управляющий символ %s"), N_("Телефон: %s"),
    N_("Телефон: неверная последовательность байтов в кодировке UTF-8")};

// What is wrong, as the user is told it.
std::string refusal(const Conversion& c, const RefusalWords& words, size_t capacity)
{
    switch (c.outcome) {
    case Outcome::TooLong: return textf(words.tooLong, {IntToStr(capacity), IntToStr(c.length)});
    case Outcome::Foreign: return textf(words.foreign, {c.oddText, codePoint(c.odd)});
    case Outcome::Control: return textf(words.control, {codePoint(c.odd)});
    case Outcome::NotUtf8:
        // The text of the files is UTF-8 by now: a vCard's own, a CSV file's decided so,
        // or what was converted from another set. What is left is not, as read.
        if (const auto flaw = charset::firstFlaw("UTF-8", c.oddText))
            return textf(words.notUtf8, {charset::flawText("UTF-8", c.oddText, *flaw)});
        return _(words.badBytes);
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
            changes.push_back(textf("в ФИО %s есть знаки не из кодировки Windows-1251", {quoted(entry.name)}));
            fio = again;
        }
    }
    Conversion tel = fromUtf8(entry.phone, fields.tel);
    if (tel.outcome == Outcome::TooLong || tel.outcome == Outcome::Foreign) {
        const std::string shorter = compactedPhone(entry.phone);
        const Conversion again = fromUtf8(shorter, fields.tel);
        if (again.outcome == Outcome::Stored) {
            changes.push_back(tel.outcome == Outcome::TooLong
                                  ? textf("телефон %s длиннее %s знаков", {quoted(entry.phone), IntToStr(kTelCapacity)})
                                  : textf("телефон %s со знаками не из кодировки Windows-1251", {quoted(entry.phone)}));
            tel = again;
        } else if (tel.outcome == Outcome::TooLong && again.outcome == Outcome::TooLong) {
            tel.length = again.length;  // the shortest it can be, as the user is told
        }
    }
    if (fio.outcome != Outcome::Stored) problems.push_back({nameLine, refusal(fio, kFioRefusals, kFioCapacity)});
    if (tel.outcome != Outcome::Stored) problems.push_back({phoneLine, refusal(tel, kTelRefusals, kTelCapacity)});
    if (!problems.empty()) return std::nullopt;
    return makeRecord({fields.fio, fio.length}, {fields.tel, tel.length}, entry.age.value_or(0));
}

void readAge(ImportedEntry& entry, std::string_view text, size_t line)
{
    entry.age = TryStrToInt(text);
    if (!entry.age)
        entry.problems.push_back({line, textf("возраст «%s» не целое число от -2147483648 до 2147483647", {text})});
}

std::string unknownAge(std::string_view birthday, const std::string& why)
{
    return textf("дата рождения %s %s: возраст неизвестен", {quoted(birthday), why});
}
