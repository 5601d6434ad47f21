#pragma once
// The age an entry gets from a birthday (vCard's BDAY, a CSV's birthday columns): full
// years on a given day, or why the age is unknown.

#include <optional>
#include <string>
#include <string_view>

struct CalendarDay {
    int year = 0, month = 0, day = 0;
};

// The local calendar day now.
CalendarDay localToday();

// The full years on today since the birthday the text gives, in the forms contact
// programs write: YYYY-MM-DD, YYYYMMDD (a time after "T" allowed), DD.MM.YYYY, M/D/YYYY
// (D/M/YYYY when the first number cannot be a month). nullopt, with why set to a short
// Russian reason for the user, when the age is unknown: text that is no date, a date
// without a year (--MM-DD, --MMDD, Apple's year 1604, yearOmitted for Apple's
// X-APPLE-OMIT-YEAR), a day after today, or an age outside 0-120 (placeholders such as
// 1900-01-01).
std::optional<int> ageFromBirthday(std::string_view text, const CalendarDay& today, std::string& why,
                                   bool yearOmitted = false);

// The same from a birthday given in three parts (Thunderbird's Birth Year, Birth Month,
// Birth Day columns); an empty year means no year.
std::optional<int> ageFromBirthdayParts(std::string_view year, std::string_view month, std::string_view day,
                                        const CalendarDay& today, std::string& why);
