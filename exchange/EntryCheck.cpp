#include "EntryCheck.h"

#include "Utf8.h"
#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"

#include <cstdio>
#include <cstring>

namespace {

std::string codePoint(char32_t ch)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

enum class Outcome { Stored, Wrong, NotUtf8 };

void tellWrong(std::vector<Problem>& problems, size_t line, const char* field, const std::string& what)
{
    problems.push_back({line, std::string(field) + ": " + what});
}

// Whether length characters fit a field of N bytes with its terminator; when not, says so.
template <size_t N>
bool fits(size_t length, const char* field, size_t line, std::vector<Problem>& problems)
{
    if (length <= N - 1) return true;
    problems.push_back({line, std::string(field) + " длиннее " + IntToStr(N - 1) + " знаков (" +
                                  IntToStr(length) + ")"});
    return false;
}

// The UTF-8 text's Windows-1251 bytes in out, the character count in length (counted on
// past the field's end, for the message). NotUtf8, with nothing said, when it is not UTF-8.
template <size_t N>
Outcome fromUtf8(std::string_view text, char (&out)[N], size_t& length, const char* field,
                 size_t line, std::vector<Problem>& problems)
{
    const unsigned char* bytes = cp1251::byteTable();
    // Counted in a local, not through length: a count kept in memory would make every
    // character wait for the store of the one before.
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
        if (ch == utf8::kInvalid) return Outcome::NotUtf8;
        if (ch < 0x20 || ch == 0x7F) {
            tellWrong(problems, line, field, "управляющий символ " + codePoint(ch));
            return Outcome::Wrong;
        }
        if (ch > 0xFFFF || bytes[ch] == 0) {
            tellWrong(problems, line, field,
                      "знака «" + std::string(text.substr(start, at - start)) + "» (" + codePoint(ch) +
                          ") нет в кодировке Windows-1251");
            return Outcome::Wrong;
        }
        put(bytes[ch]);
    }
    length = count;
    return fits<N>(length, field, line, problems) ? Outcome::Stored : Outcome::Wrong;
}

// Text that is already Windows-1251, checked as the UTF-8 text is.
template <size_t N>
bool fromCodePage(std::string_view text, char (&out)[N], size_t& length, const char* field,
                  size_t line, std::vector<Problem>& problems)
{
    const char16_t* unicode = cp1251::unicodeTable();
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            tellWrong(problems, line, field, "управляющий символ " + codePoint(byte));
            return false;
        }
        if (!cp1251::representable(unicode[byte])) {
            tellWrong(problems, line, field, "байт " + codePoint(byte).substr(2) +
                                                 " не означает никакого знака в кодировке Windows-1251");
            return false;
        }
    }
    length = text.size();
    if (!fits<N>(length, field, line, problems)) return false;
    std::memcpy(out, text.data(), length);
    return true;
}

template <size_t N>
bool toField(const ImportedEntry& entry, std::string_view text, char (&out)[N], size_t& length,
             const char* field, size_t line, std::vector<Problem>& problems)
{
    switch (fromUtf8(text, out, length, field, line, problems)) {
    case Outcome::Stored: return true;
    case Outcome::Wrong: return false;
    case Outcome::NotUtf8: break;
    }
    if (entry.textMayBeWindows1251) return fromCodePage(text, out, length, field, line, problems);
    tellWrong(problems, line, field, "неверная последовательность байтов UTF-8");
    return false;
}

} // namespace

std::optional<NoteRecord> checkEntry(const ImportedEntry& entry, std::vector<Problem>& problems)
{
    if (!entry.problems.empty()) {
        problems.insert(problems.end(), entry.problems.begin(), entry.problems.end());
        return std::nullopt;
    }
    NoteRecord fields{};
    size_t fioLength = 0, telLength = 0;
    const bool fio = toField(entry, entry.name, fields.fio, fioLength, "ФИО",
                             entry.nameLine ? entry.nameLine : entry.line, problems);
    const bool tel = toField(entry, entry.phone, fields.tel, telLength, "Телефон",
                             entry.phoneLine ? entry.phoneLine : entry.line, problems);
    if (!fio || !tel) return std::nullopt;
    return makeRecord({fields.fio, fioLength}, {fields.tel, telLength}, entry.age.value_or(0));
}

void readAge(ImportedEntry& entry, std::string_view text, size_t line)
{
    entry.age = TryStrToInt(text);
    if (!entry.age)
        entry.problems.push_back({line, "возраст «" + std::string(text) +
                                            "» не целое число от -2147483648 до 2147483647"});
}
