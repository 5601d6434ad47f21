#pragma once
// The age an entry gets from a birthday (vCard's BDAY): full years on a given day.

#include <optional>
#include <string_view>

struct CalendarDay {
    int year = 0, month = 0, day = 0;
};

// The local calendar day now.
CalendarDay localToday();

// The full years on today since the birthday written as YYYY-MM-DD or YYYYMMDD (a time
// after "T" allowed). A birthday without a year (--MMDD, --MM-DD) gives no age; so does
// text that is no date, which also sets understood to false.
std::optional<int> yearsSince(std::string_view birthday, const CalendarDay& today, bool& understood);
