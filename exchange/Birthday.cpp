#include "Birthday.h"

#include "runtime/SysUtils.h"

#include <charconv>
#include <ctime>

namespace {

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

} // namespace

CalendarDay localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<int> yearsSince(std::string_view text, const CalendarDay& today, bool& understood)
{
    const auto born = birthday(text, understood);
    if (!born) return std::nullopt;
    return fullYears(*born, today);
}
