/*
 * Checks the age worked out from a birthday, given either as one text in the forms contact
 * programs write or as separate year, month and day columns. Each table row is run against a fixed
 * day, and the result is either an age from 0 to 120 or no age with a reason in Russian. The rows
 * also settle which reason wins when more than one could apply.
 */
#include "exchange/Birthday.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A fixed day keeps the results independent of the clock. Against it, 19 July 1985 gives 40 and 20
// July 1985 gives 39, so a neighbouring pair of dates shows whether the birthday has been reached.
constexpr CalendarDay kToday{2025, 7, 19};

// The reasons are compared as whole strings, so any change of wording in the code under test has
// to be repeated here.
constexpr const char* kNotADate = "не распознана";
constexpr const char* kNoYear = "без года";
constexpr const char* kAfterToday = "позже сегодняшнего дня";

struct Expected {
    std::optional<int> age;
    std::string why;  // empty when there is an age
};

Expected ageOf(int years)
{
    return {years, ""};
}

Expected unknown(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// The reason is compared only when no age is expected; what is left in it beside an age is not
// checked.
void expectAge(const std::optional<int>& age, const std::string& why, const Expected& expected)
{
    EXPECT_EQ(age, expected.age);
    if (!expected.age) {
        EXPECT_EQ(why, expected.why);
    }
}

} // namespace

// The separator decides the order of the parts: dots mean day first, slashes mean month first
// unless the first number is over 12 or is a four-digit year. The row 7/8/1985 tells the two
// readings apart: 8 July has passed by 19 July and gives 40, while 7 August would give 39.
TEST(Birthday, EachFormContactProgramsWriteGivesTheAge)
{
    const struct {
        const char* what;
        const char* text;
        Expected expected;
    } cases[] = {
        {"ISO with dashes, birthday today", "1985-07-19", ageOf(40)},
        {"ISO with dashes, birthday tomorrow", "1985-07-20", ageOf(39)},
        {"ISO without dashes", "19850719", ageOf(40)},
        {"ISO without dashes, birthday tomorrow", "19850720", ageOf(39)},
        {"ISO with a UTC time", "1985-07-19T00:00:00Z", ageOf(40)},
        {"ISO with a time and an offset", "1985-07-20T10:30:00+03:00", ageOf(39)},
        {"basic ISO with a time", "19850719T000000", ageOf(40)},
        {"basic ISO with a time, birthday tomorrow", "19850720T235959Z", ageOf(39)},
        {"Russian Outlook DD.MM.YYYY", "19.07.1985", ageOf(40)},
        {"Russian Outlook, one-digit day and month", "9.7.1985", ageOf(40)},
        {"Russian Outlook, birthday tomorrow", "20.07.1985", ageOf(39)},
        {"English Outlook M/D/YYYY", "7/19/1985", ageOf(40)},
        {"English Outlook with zeros", "07/19/1985", ageOf(40)},
        {"English Outlook, birthday tomorrow", "7/20/1985", ageOf(39)},
        {"both numbers could be a month: month first (8 July, not 7 August)", "7/8/1985", ageOf(40)},
        {"a first number over 12 is the day", "19/7/1985", ageOf(40)},
        {"day first, birthday tomorrow", "20/07/1985", ageOf(39)},
        {"YYYY/MM/DD", "1985/07/19", ageOf(40)},
        {"YYYY/M/D, birthday tomorrow", "1985/7/20", ageOf(39)},
        {"blanks around", " \t1985-07-19 \r\n", ageOf(40)},
        {"born at the turn of the year, the first day of a year", "1985-01-01", ageOf(40)},
        {"born on the last day of a year", "1984-12-31", ageOf(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh string for each row, so a reason from the row before cannot make this one pass.
        std::string why;
        expectAge(ageFromBirthday(c.text, kToday, why), why, c.expected);
    }
}

// Both ends of the range are tried a day apart: 20 July 1904 is still 120, 19 July 1904 is already
// 121 and refused with the age in the message. A date after today is reported as such before the
// range is looked at, as the year 3000 shows.
TEST(Birthday, AgesAtTheEdgesOfTheRangeAndOfToday)
{
    const struct {
        const char* what;
        const char* text;
        Expected expected;
    } cases[] = {
        {"born today: age 0", "2025-07-19", ageOf(0)},
        {"born tomorrow", "2025-07-20", unknown(kAfterToday)},
        {"born next year", "2026-01-01", unknown(kAfterToday)},
        {"far in the future: after today, not out of range", "3000-01-01", unknown(kAfterToday)},
        {"one year tomorrow: still 0", "2024-07-20", ageOf(0)},
        {"one year today", "2024-07-19", ageOf(1)},
        {"120 today", "1905-07-19", ageOf(120)},
        {"121 tomorrow: still 120", "1904-07-20", ageOf(120)},
        {"121 today", "1904-07-19", unknown("даёт возраст 121, вне 0–120")},
        {"a placeholder", "1900-01-01", unknown("даёт возраст 125, вне 0–120")},
        {"the year 0000", "0000-07-19", unknown("даёт возраст 2025, вне 0–120")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        expectAge(ageFromBirthday(c.text, kToday, why), why, c.expected);
    }
}

// In a year without a 29th the age goes up on 1 March: born 29 February 2000, a person is 0 on 28
// February 2001 and 1 the next day. In a leap year it goes up on the 29th itself, from 3 to 4 in
// 2004.
TEST(Birthday, BornOnTheTwentyNinthOfFebruaryHasTheBirthdayOnTheFirstOfMarch)
{
    const struct {
        const char* what;
        CalendarDay today;
        Expected expected;
    } cases[] = {
        {"28 February of a year without a 29th", {2001, 2, 28}, ageOf(0)},
        {"1 March of a year without a 29th", {2001, 3, 1}, ageOf(1)},
        {"28 February of a leap year", {2004, 2, 28}, ageOf(3)},
        {"29 February of a leap year", {2004, 2, 29}, ageOf(4)},
        {"the day of birth", {2000, 2, 29}, ageOf(0)},
        {"the day before", {2000, 2, 28}, unknown(kAfterToday)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule must not depend on the form the date was written in, so each day is tried with
        // all three.
        for (const char* text : {"2000-02-29", "29.02.2000", "2/29/2000"}) {
            SCOPED_TRACE(text);
            std::string why;
            expectAge(ageFromBirthday(text, c.today, why), why, c.expected);
        }
    }
}

// A missing year is reported only once the month and day are known to exist. So --02-29 has no
// year, since some years have that day, while --0230 is no date at all. The year 1604 counts as no
// year, not as an age out of range.
TEST(Birthday, DatesWithoutAYearAndTextThatIsNoDateSayWhy)
{
    const struct {
        const char* what;
        const char* text;
        // Passed as the last argument, which the other tests leave out. It turns a valid full date
        // into one without a year, but does not rescue text that is no date.
        bool yearOmitted;
        const char* why;
    } cases[] = {
        {"vCard's --MM-DD", "--07-19", false, kNoYear},
        {"vCard's --MMDD", "--0719", false, kNoYear},
        {"--MM-DD on 29 February", "--02-29", false, kNoYear},
        {"Apple's year 1604", "1604-07-19", false, kNoYear},
        {"Apple's year 1604 without dashes", "16040719", false, kNoYear},
        {"Apple's year 1604 on a day after today", "1604-12-31", false, kNoYear},
        {"Apple's X-APPLE-OMIT-YEAR", "1985-07-19", true, kNoYear},
        {"--MM-DD of a month that does not exist", "--13-01", false, kNotADate},
        {"--MMDD of a day that does not exist", "--0230", false, kNotADate},
        {"--MM-DD with a day missing", "--07-1", false, kNotADate},
        {"30 February", "1990-02-30", false, kNotADate},
        {"29 February of a year without one", "1990-02-29", false, kNotADate},
        {"month 13", "1990-13-01", false, kNotADate},
        {"month 0", "1990-00-10", false, kNotADate},
        {"day 0", "1990-01-00", false, kNotADate},
        {"day 32", "19900132", false, kNotADate},
        {"30 February, Russian Outlook", "30.02.1990", false, kNotADate},
        {"30 February, English Outlook", "2/30/1990", false, kNotADate},
        {"neither number a month", "13/13/1990", false, kNotADate},
        {"a two-digit year", "19.07.85", false, kNotADate},
        {"a one-digit month in ISO", "1985-7-19", false, kNotADate},
        {"a sign in a number", "+1985-07-19", false, kNotADate},
        {"a \"T\" with no time", "1985-07-19T", false, kNotADate},
        {"a \"T\" with words", "1985-07-19Tnoon", false, kNotADate},
        {"text", "в июле", false, kNotADate},
        {"empty", "", false, kNotADate},
        {"blanks", "   ", false, kNotADate},
        {"digits only, too many", "198507190", false, kNotADate},
        {"an extra part", "19.07.1985.1", false, kNotADate},
        {"X-APPLE-OMIT-YEAR on text that is no date", "никогда", true, kNotADate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(ageFromBirthday(c.text, kToday, why, c.yearOmitted), std::nullopt);
        EXPECT_EQ(why, c.why);
    }
}

// The columns follow the same rules as the text forms: an empty year gives "no year" only if the
// month and day can exist together, so 29 February passes that step and 30 February does not.
// Blanks around a part are dropped and one leading zero is accepted, as in "07", but a three-digit
// day such as "019" is refused.
TEST(Birthday, ThunderbirdsThreeColumnsGiveTheAgeOrSayWhy)
{
    const struct {
        const char* what;
        const char *year, *month, *day;
        Expected expected;
    } cases[] = {
        {"a full date, birthday today", "1985", "7", "19", ageOf(40)},
        {"a full date, birthday tomorrow", "1985", "07", "20", ageOf(39)},
        {"blanks around the parts", " 1985 ", " 7", "19 ", ageOf(40)},
        {"born today", "2025", "7", "19", ageOf(0)},
        {"born tomorrow", "2025", "7", "20", unknown(kAfterToday)},
        {"121 today", "1904", "7", "19", unknown("даёт возраст 121, вне 0–120")},
        {"Apple's year 1604", "1604", "7", "19", unknown(kNoYear)},
        {"no year", "", "7", "19", unknown(kNoYear)},
        {"no year, 29 February", "", "2", "29", unknown(kNoYear)},
        {"no year, 30 February", "", "2", "30", unknown(kNotADate)},
        {"no year, no month", "", "", "19", unknown(kNotADate)},
        {"29 February of a year without one", "1990", "2", "29", unknown(kNotADate)},
        {"month 13", "1985", "13", "1", unknown(kNotADate)},
        {"no month", "1985", "", "19", unknown(kNotADate)},
        {"no day", "1985", "7", "", unknown(kNotADate)},
        {"a year that is not a number", "19x5", "7", "19", unknown(kNotADate)},
        {"a negative year", "-1985", "7", "19", unknown(kNotADate)},
        {"a month in words", "1985", "июль", "19", unknown(kNotADate)},
        {"a day with three digits", "1985", "7", "019", unknown(kNotADate)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // The columns go in the order year, month, day, all as text, so bad digits are for the
        // called function to refuse.
        expectAge(ageFromBirthdayParts(c.year, c.month, c.day, kToday, why), why, c.expected);
    }
}
