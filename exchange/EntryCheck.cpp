#include "EntryCheck.h"

#include "Utf8.h"
#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"

#include <cstdio>

namespace {

std::string codePoint(char32_t ch)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

// The field's Windows-1251 bytes, or nullopt with the first thing wrong in problems.
std::optional<std::string> toCodePage(std::string_view text, const char* field, size_t capacity,
                                      size_t line, std::vector<Problem>& problems)
{
    std::u16string unicode;
    unicode.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const char32_t ch = utf8::next(text, at);
        std::string what;
        if (ch == utf8::kInvalid) {
            what = "неверная последовательность байтов UTF-8";
        } else if (ch < 0x20 || ch == 0x7F) {
            what = "управляющий символ " + codePoint(ch);
        } else if (ch > 0xFFFF || !cp1251::representable(static_cast<char16_t>(ch))) {
            what = "знака «" + std::string(text.substr(start, at - start)) + "» (" + codePoint(ch) +
                   ") нет в кодировке Windows-1251";
        }
        if (!what.empty()) {
            problems.push_back({line, std::string(field) + ": " + what});
            return std::nullopt;
        }
        unicode += static_cast<char16_t>(ch);
    }
    if (unicode.size() > capacity) {
        problems.push_back({line, std::string(field) + " длиннее " + IntToStr(capacity) + " знаков (" +
                                      IntToStr(unicode.size()) + ")"});
        return std::nullopt;
    }
    return cp1251::fromUnicode(unicode);
}

} // namespace

std::optional<NoteRecord> checkEntry(const ImportedEntry& entry, std::vector<Problem>& problems)
{
    if (!entry.problems.empty()) {
        problems.insert(problems.end(), entry.problems.begin(), entry.problems.end());
        return std::nullopt;
    }
    const auto fio = toCodePage(entry.name, "ФИО", kFioCapacity, entry.nameLine ? entry.nameLine : entry.line, problems);
    const auto tel = toCodePage(entry.phone, "Телефон", kTelCapacity, entry.phoneLine ? entry.phoneLine : entry.line, problems);
    if (!fio || !tel) return std::nullopt;
    return makeRecord(*fio, *tel, entry.age.value_or(0));
}

void readAge(ImportedEntry& entry, std::string_view text, size_t line)
{
    entry.age = TryStrToInt(text);
    if (!entry.age)
        entry.problems.push_back({line, "возраст «" + std::string(text) +
                                            "» не целое число от -2147483648 до 2147483647"});
}
