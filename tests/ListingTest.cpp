/*
 * Pins the Windows-1251 line that formatRecordLine builds from one NoteRecord: name, phone and
 * age, parted by tabs. Records made by makeRecord are mostly compared as Unicode, through lineOf.
 * The record filled by hand is compared byte for byte.
 */
#include "Bytes.h"
#include "notebook/Listing.h"
#include "runtime/Cp1251.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::u16string lineOf(const NoteRecord& record)
{
    return cp1251::toUnicode(formatRecordLine(record));
}

TEST(FormatRecordLine, RendersNamePhoneAndAge)
{
    struct Case {
        std::string fio, tel;
        int32_t age;
        std::u16string line;
    };
    const Case cases[] = {
        {"Ivanov", "123-45-67", 30, u"Ivanov\tТел: 123-45-67\tВозраст: 30"},
        {"\xCF\xE5\xF2\xF0\xEE\xE2", "", -1, u"Петров\tТел: \tВозраст: -1"},
        {"", " 5 ", 0, u"\tТел:  5 \tВозраст: 0"},
        {"a", "b", 2147483647, u"a\tТел: b\tВозраст: 2147483647"},
        // The Windows-1251 line keeps the bytes as stored, control bytes too.
        {"a\nb", "\t1", 1, u"a\nb\tТел: \t1\tВозраст: 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(lineOf(makeRecord(c.fio, c.tel, c.age)), c.line);
}

TEST(FormatRecordLine, TheLongestLineIsBuiltWhole)
{
    // 59 and 15 bytes leave room for one terminator in the 60-byte and 16-byte fields. With labels
    // of 6 and 10 bytes and an 11-character age, the line comes to 101 bytes.
    const std::string name(59, '\xDF'), phone(15, '8');
    const std::string line = formatRecordLine(makeRecord(name, phone, -2147483647 - 1));
    EXPECT_EQ(line.size(), 59 + 6 + 15 + 10 + 11u);
    EXPECT_EQ(cp1251::toUnicode(line),
              std::u16string(59, u'Я') + u"\tТел: " + std::u16string(15, u'8') +
                  u"\tВозраст: -2147483648");
}

TEST(FormatRecordLine, FieldsWithoutTerminatorStopAtTheirEnds)
{
    NoteRecord record{};
    // No zero byte is left in either field, so only the field's size can end the text.
    std::memset(record.fio, 'F', sizeof record.fio);
    std::memset(record.tel, 'T', sizeof record.tel);
    record.vozr = 5;
    EXPECT_EQ(formatRecordLine(record),
              std::string(60, 'F') + "\t\xD2\xE5\xEB: " + std::string(16, 'T') +
                  "\t\xC2\xEE\xE7\xF0\xE0\xF1\xF2: 5");
}

} // namespace
