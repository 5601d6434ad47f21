#include "Birthday.h"

#include "ContactRoles.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace {

// Why a birthday gives no age, as said after the birthday itself (translated where told).
constexpr const char* kNotADate = N_("не распознана");
constexpr const char* kNoYear = N_("без года");
constexpr const char* kAfterToday = N_("позже сегодняшнего дня");

constexpr int kOldestAge = 120;

// The number written in decimal digits only, between least and most of them.
bool readNumber(std::string_view text, size_t least, size_t most, int& value)
{
    if (text.size() < least || text.size() > most) return false;
    for (const char ch : text)
        if (ch < '0' || ch > '9') return false;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

bool leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool exists(const CalendarDay& date)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.month < 1 || date.month > 12 || date.day < 1) return false;
    return date.day <= (date.month == 2 && leap(date.year) ? 29 : days[date.month - 1]);
}

// A time of day after the date's "T": digits, then colons, a fraction, a zone.
bool timeOfDay(std::string_view text)
{
    if (text.size() < 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
    for (const char ch : text)
        if ((ch < '0' || ch > '9') && ch != ':' && ch != '.' && ch != ',' && ch != '+' && ch != '-' && ch != 'Z')
            return false;
    return true;
}

struct Width {
    size_t least, most;
};
constexpr Width kOneOrTwo{1, 2}, kFour{4, 4};

// The three numbers of a date written with one separator, as "19.07.1985" or "7/19/1985".
bool threeNumbers(std::string_view text, char separator, const Width (&widths)[3], int (&numbers)[3])
{
    for (int i = 0; i < 3; ++i) {
        const size_t end = i == 2 ? text.size() : text.find(separator);
        if (end == std::string_view::npos) return false;
        if (!readNumber(text.substr(0, end), widths[i].least, widths[i].most, numbers[i])) return false;
        text.remove_prefix(i == 2 ? end : end + 1);
    }
    return true;
}

enum class Reading { Date, NoYear, NotADate };

// The date the text gives, in the forms contact programs write.
Reading readBirthday(std::string_view text, CalendarDay& date)
{
    text = Trim(text);
    // vCard's day without a year: --MM-DD, --MMDD. Any day of a leap year is one.
    if (text.starts_with("--")) {
        text.remove_prefix(2);
        date.year = 2000;
        const std::string_view day =
            text.size() == 5 && text[2] == '-' ? text.substr(3) : text.substr(std::min<size_t>(2, text.size()));
        const bool ok = readNumber(text.substr(0, 2), 2, 2, date.month) && readNumber(day, 2, 2, date.day);
        return ok && exists(date) ? Reading::NoYear : Reading::NotADate;
    }
    // ISO 8601, as vCard writes it, with a time of day or without.
    if (const size_t t = text.find('T'); t != std::string_view::npos) {
        if (!timeOfDay(text.substr(t + 1))) return Reading::NotADate;
        text = text.substr(0, t);
        if (text.size() != 10 && text.size() != 8) return Reading::NotADate;
    }
    bool ok = false;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        ok = readNumber(text.substr(0, 4), 4, 4, date.year) && readNumber(text.substr(5, 2), 2, 2, date.month) &&
             readNumber(text.substr(8, 2), 2, 2, date.day);
    } else if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string_view::npos) {
        ok = readNumber(text.substr(0, 4), 4, 4, date.year) && readNumber(text.substr(4, 2), 2, 2, date.month) &&
             readNumber(text.substr(6, 2), 2, 2, date.day);
    } else if (text.find('.') != std::string_view::npos) {
        // Russian Outlook: DD.MM.YYYY.
        int numbers[3] = {};
        ok = threeNumbers(text, '.', {kOneOrTwo, kOneOrTwo, kFour}, numbers);
        date = {numbers[2], numbers[1], numbers[0]};
    } else if (text.find('/') != std::string_view::npos) {
        int numbers[3] = {};
        if (threeNumbers(text, '/', {kFour, kOneOrTwo, kOneOrTwo}, numbers)) {
            ok = true;
            date = {numbers[0], numbers[1], numbers[2]};
        } else if (threeNumbers(text, '/', {kOneOrTwo, kOneOrTwo, kFour}, numbers)) {
            // English Outlook: M/D/YYYY; a first number that cannot be a month is the day.
            ok = true;
            date = numbers[0] > 12 ? CalendarDay{numbers[2], numbers[1], numbers[0]}
                                   : CalendarDay{numbers[2], numbers[0], numbers[1]};
        }
    }
    return ok && exists(date) ? Reading::Date : Reading::NotADate;
}

// The full years on today of someone born on the date; a birthday on 29 February counts
// as passed on 1 March in a year without one.
int fullYears(const CalendarDay& born, const CalendarDay& today)
{
    const bool hadBirthday = today.month > born.month || (today.month == born.month && today.day >= born.day);
    return today.year - born.year - (hadBirthday ? 0 : 1);
}

bool after(const CalendarDay& a, const CalendarDay& b)
{
    if (a.year != b.year) return a.year > b.year;
    if (a.month != b.month) return a.month > b.month;
    return a.day > b.day;
}

std::optional<int> age(Reading reading, const CalendarDay& born, const CalendarDay& today, std::string& why,
                       bool yearOmitted)
{
    if (reading == Reading::NotADate) {
        why = _(kNotADate);
        return std::nullopt;
    }
    if (reading == Reading::NoYear || yearOmitted || born.year == kNoYearMarker) {
        why = _(kNoYear);
        return std::nullopt;
    }
    if (after(born, today)) {
        why = _(kAfterToday);
        return std::nullopt;
    }
    const int years = fullYears(born, today);
    if (years > kOldestAge) {
        why = textf("даёт возраст %s, вне 0–%s", {std::to_string(years), std::to_string(kOldestAge)});
        return std::nullopt;
    }
    why.clear();
    return years;
}

} // namespace

CalendarDay localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<int> ageFromBirthday(std::string_view text, const CalendarDay& today, std::string& why, bool yearOmitted)
{
    CalendarDay born;
    const Reading reading = readBirthday(text, born);
    return age(reading, born, today, why, yearOmitted);
}

std::optional<int> ageFromBirthdayParts(std::string_view year, std::string_view month, std::string_view day,
                                        const CalendarDay& today, std::string& why)
{
    year = Trim(year);
    CalendarDay born;
    // Without a year, the month and day are checked as a day of a leap year.
    const bool noYear = year.empty();
    if (noYear) born.year = 2000;
    const bool ok = (noYear || readNumber(year, 1, 4, born.year)) && readNumber(Trim(month), 1, 2, born.month) &&
                    readNumber(Trim(day), 1, 2, born.day) && exists(born);
    return age(!ok ? Reading::NotADate : noYear ? Reading::NoYear : Reading::Date, born, today, why, false);
}
