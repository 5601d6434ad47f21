/*
 * Runs findRecords over book files written byte by byte into a temporary folder and checks which
 * records reach the callback and in what order. The fixture joins kBook into one file, and found()
 * maps each record handed back to its position in kBook, so an expected list states both the
 * choice and the order. Two tests overwrite that file with books of their own, to reach phone
 * fields without a terminator and age criteria that are no number.
 */
#include "Bytes.h"
#include "TempDir.h"
#include "notebook/Search.h"
#include "runtime/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The book of these tests, in file order.
const std::string kBook[] = {
    recordBytes("\xC8\xE2\xE0\xED\xEE\xE2", "123-45-67", 30),  // 0 Иванов
    recordBytes("\xE8\xE2\xE0\xED\xEE\xE2", "765", 31),        // 1 иванов
    recordBytes("Ivanov", " 765", 30),                         // 2
    recordBytes("", "", -3),                                   // 3
    recordBytes("ivanov", "765 ", 0),                          // 4
    recordBytes("\xCF\xE5\xF2\xF0\xEE\xE2", "765", 255),       // 5 Петров
};

class Search : public InTempDir {
protected:
    void SetUp() override
    {
        // Has to come first: it enters the temporary folder, and the book written below goes to
        // the working directory.
        InTempDir::SetUp();
        std::string file;
        for (const std::string& record : kBook) file += record;
        writeFile(kBookFileName, file);
    }

    // The positions in kBook of the records found.
    static std::vector<int> found(int mode, const std::string& text)
    {
        std::vector<int> indexes;
        // Records are recognised by their raw bytes, so the entries of kBook must differ from one
        // another. A record with no equal there would give 6, one past the last position, which no
        // expected list contains.
        findRecords(mode, text, [&](const NoteRecord& r) {
            const std::string bytes(reinterpret_cast<const char*>(&r), sizeof r);
            indexes.push_back(static_cast<int>(std::find(std::begin(kBook), std::end(kBook), bytes) -
                                               std::begin(kBook)));
        });
        return indexes;
    }
};

TEST_F(Search, MatchesByTheCriterionInFileOrder)
{
    struct Case {
        int mode;
        std::string text;
        std::vector<int> expected;
    };
    // An age criterion is converted to a number before it is compared: " 30" finds the same
    // records as "30", and "$FF" is 255, the age of record 5.
    const Case cases[] = {
        {kFindAge, "30", {0, 2}},
        {kFindAge, " 30", {0, 2}},
        {kFindAge, "-3", {3}},
        {kFindAge, "$FF", {5}},
        {kFindAge, "0", {4}},
        {kFindAge, "99", {}},
        {kFindLetter, "\xC8", {0}},          // upper-case И only
        {kFindLetter, "\xE8", {1}},          // lower-case и only
        {kFindLetter, "I", {2}},
        {kFindLetter, "i", {4}},
        {kFindLetter, "", {3}},              // empty field: entries with no name
        {kFindLetter, "\xC8\xE2", {0}},      // only the first byte counts
        {kFindPhone, "765", {1, 5}},         // stored " 765" and "765 " are other phones
        {kFindPhone, " \t765\r\n", {1, 5}},  // blanks around the criterion are dropped
        {kFindPhone, "123-45-67", {0}},
        {kFindPhone, "", {3}},
        {kFindPhone, "   ", {3}},
        {kFindPhone, "12", {}},
        {kFindNone, "30", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " text '" + c.text + "'");
        EXPECT_EQ(found(c.mode, c.text), c.expected);
    }
}

TEST_F(Search, APhoneMatchesUpToItsTerminatorAndNoFurther)
{
    // Phones built byte by byte: what follows the terminator is left over from elsewhere.
    std::string fullField(16, '7');                                  // no terminator at all
    // Three bytes and thirteen more fill the 16 of the phone field exactly.
    std::string leftovers = std::string("12\0", 3) + "99999999999xy";  // "12", then junk
    std::string fifteen(15, '5');
    const std::string book = textField("a", 60) + fullField + ageBytes(1) +
                             textField("b", 60) + leftovers + ageBytes(2) +
                             textField("c", 60) + textField(fifteen, 16) + ageBytes(3);
    writeFile(kBookFileName, book);
    struct Case {
        std::string text;
        std::vector<int> ages;
    };
    // The literal "1\0" "2" is split because "\02" would be read as one octal escape. The 16-byte
    // criterion equals the second record's whole field and still finds nothing, since the stored
    // phone ends at "12".
    const Case cases[] = {
        {fullField, {1}},
        {std::string(15, '7'), {}},
        {fullField + "7", {}},                   // longer than the field
        {"12", {2}},
        {"129", {}},
        {std::string("12\0", 3), {2}},           // a trailing zero is trimmed like a blank
        {std::string("1\0" "2", 3), {}},          // a zero byte inside never matches
        {std::string("12\0" "99999999999xy", 16), {}},
        {fifteen, {3}},
        {fifteen + "5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        std::vector<int> ages;
        // The ages 1, 2 and 3 serve as names for the records here, because found() knows only
        // those of kBook.
        findRecords(kFindPhone, c.text, [&](const NoteRecord& r) { ages.push_back(r.vozr); });
        EXPECT_EQ(ages, c.ages);
    }
}

TEST_F(Search, ABadAgeFailsOnlyWhenARecordIsTested)
{
    // "3 " and "\t3" are refused although " 30" is accepted above: an age criterion is not trimmed
    // as a phone is, and only leading spaces pass.
    for (const std::string bad : {"abc", "", "3 ", "\t3"}) {
        writeFile(kBookFileName, recordBytes("a", "1", 3));
        int visited = 0;
        try {
            findRecords(kFindAge, bad, [&](const NoteRecord&) { ++visited; });
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + bad + "' is not a valid integer value");
        }
        // The error comes before the callback has seen a record.
        EXPECT_EQ(visited, 0);

        // With no record to test, the bad text raises no error, first for an empty book and then
        // for a book that does not exist.
        writeFile(kBookFileName, "");
        EXPECT_NO_THROW(findRecords(kFindAge, bad, [](const NoteRecord&) {}));
        std::filesystem::remove(kBookFileName);
        EXPECT_NO_THROW(findRecords(kFindAge, bad, [](const NoteRecord&) {}));
    }
}

} // namespace
