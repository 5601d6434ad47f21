#include "LeftBehind.h"

#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "text/Utf8.h"

#include <algorithm>

namespace {

// Each kind as the summary counts it (genitive plural, after "не перенесено в книжку:",
// with its count) and as one piece of it is named; translated where told.
struct KindWords {
    const char* counted;
    const char* one;
};

constexpr KindWords kWords[kLeftBehindKinds] = {
    {N_("других телефонов %s"), N_("телефон")},
    {N_("адресов эл. почты %s"), N_("адрес эл. почты")},
    {N_("почтовых адресов %s"), N_("почтовый адрес")},
    {N_("дней рождения (оставлен только возраст) %s"), N_("дата рождения")},
    {N_("заметок %s"), N_("заметка")},
    {N_("организаций %s"), N_("организация")},
    {N_("фотографий %s"), N_("фотография")},
    {N_("прочих свойств %s"), ""},  // named by the property or the column
};

constexpr size_t kShownCharacters = 100;

} // namespace

bool LeftBehindCounts::any() const
{
    return std::any_of(of.begin(), of.end(), [](uint64_t count) { return count > 0; });
}

LeftBehindCounts& LeftBehindCounts::operator+=(const LeftBehindCounts& more)
{
    for (size_t kind = 0; kind < kLeftBehindKinds; ++kind) of[kind] += more.of[kind];
    return *this;
}

LeftBehindCounts& LeftBehindCounts::operator-=(const LeftBehindCounts& less)
{
    for (size_t kind = 0; kind < kLeftBehindKinds; ++kind) of[kind] -= less.of[kind];
    return *this;
}

std::string sameNumberKey(std::string_view phone)
{
    std::string digits;
    digits.reserve(phone.size());
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? std::string(Trim(phone)) : digits;
}

std::string leftBehindCountsText(const LeftBehindCounts& counts)
{
    std::string text;
    for (size_t kind = 0; kind < kLeftBehindKinds; ++kind) {
        if (counts.of[kind] == 0) continue;
        if (!text.empty()) text += ", ";
        text += textf(kWords[kind].counted, {IntToStr(static_cast<int64_t>(counts.of[kind]))});
    }
    return text;
}

std::string leftBehindItemsText(const std::vector<LeftBehindItem>& items)
{
    std::string text;
    for (const LeftBehindItem& item : items) {
        if (!text.empty()) text += ", ";
        if (item.kind == LeftBehindKind::Other)
            text += item.label;
        else
            text += _(kWords[static_cast<size_t>(item.kind)].one);
        if (item.kind != LeftBehindKind::Photo && !item.value.empty()) text += " «" + shownValue(item.value) + "»";
    }
    return text;
}

std::string shownValue(std::string_view value)
{
    value = Trim(value);
    std::string shown;
    size_t characters = 0;
    for (size_t at = 0; at < value.size();) {
        if (characters == kShownCharacters) {
            shown += "…";
            break;
        }
        ++characters;
        if (value[at] == '\r' || value[at] == '\n') {
            while (at < value.size() && (value[at] == '\r' || value[at] == '\n')) ++at;
            shown += " / ";
            continue;
        }
        const char32_t ch = utf8::next(value, at);
        if (ch == utf8::kInvalid)
            utf8::append(shown, U'\uFFFD');
        else if (ch < 0x20 || ch == 0x7F)
            shown += ' ';
        else
            utf8::append(shown, ch);
    }
    return shown;
}
