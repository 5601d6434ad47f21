/*
 * Pins down the in-memory image of NoteRecord and the rules for filling it. Records come from
 * makeRecord or buildRecord, then are read back through fieldText or compared as raw bytes. The
 * age follows the 60-byte fio and 16-byte tel, hence offset 76.
 */
#include "Bytes.h"
#include "runtime/SysUtils.h"
#include "store/NoteRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string bytesOf(const NoteRecord& record)
{
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

TEST(NoteRecord, IsLaidOutByteForByte)
{
    struct Case {
        std::string fio, tel;
        int32_t age;
    };
    const Case cases[] = {
        {"\xC8\xE2\xE0\xED\xEE\xE2", "123-45-67", 30},   // Иванов
        {"", "", 0},
        {std::string(59, '\xDF'), std::string(15, '9'), -5},  // both fields full
        {"A", "1", -2147483647 - 1},
        {"B", "2", 2147483647},
    };
    for (const Case& c : cases) {
        const NoteRecord record = makeRecord(c.fio, c.tel, c.age);
        EXPECT_EQ(bytesOf(record), recordBytes(c.fio, c.tel, c.age));
        EXPECT_EQ(fieldText(record.fio), c.fio);
        EXPECT_EQ(fieldText(record.tel), c.tel);
        EXPECT_EQ(record.vozr, c.age);
    }
}

TEST(NoteRecord, AgeIsStoredLittleEndian)
{
    // -5 is 0xFFFFFFFB, so its lowest byte, FB, comes first.
    EXPECT_EQ(bytesOf(makeRecord("", "", -5)).substr(76), std::string("\xFB\xFF\xFF\xFF", 4));
    EXPECT_EQ(bytesOf(makeRecord("", "", 0x01020304)).substr(76), std::string("\x04\x03\x02\x01", 4));
}

TEST(NoteRecord, RefusesTextThatWouldNotFitOrWouldEndEarly)
{
    // A terminator must fit too: 59 and 15 characters are the longest accepted texts.
    EXPECT_THROW(makeRecord(std::string(60, 'a'), "", 1), Exception);
    EXPECT_THROW(makeRecord("", std::string(16, '1'), 1), Exception);
    // The explicit length 3 keeps the embedded NUL; a plain literal would shrink to "a".
    EXPECT_THROW(makeRecord(std::string("a\0b", 3), "", 1), Exception);
}

TEST(NoteRecord, FieldWithoutTerminatorEndsAtTheFieldsEnd)
{
    // Filled by hand, since makeRecord throws on texts this long.
    NoteRecord record{};
    std::memset(record.fio, 'F', sizeof record.fio);
    std::memset(record.tel, 'T', sizeof record.tel);
    // Four nonzero bytes, so a read running past tel would pick up 'A's and fail the comparison.
    record.vozr = 0x41414141;
    EXPECT_EQ(fieldText(record.fio), std::string(60, 'F'));
    EXPECT_EQ(fieldText(record.tel), std::string(16, 'T'));
}

TEST(BuildRecord, ConvertsTheAgeAndKeepsTheTexts)
{
    const NoteRecord record = buildRecord("Name", " 12 ", " 007");
    EXPECT_EQ(fieldText(record.fio), "Name");
    EXPECT_EQ(fieldText(record.tel), " 12 ");
    EXPECT_EQ(record.vozr, 7);
    // Caught by hand because the message text is checked as well as the type.
    try {
        buildRecord("Name", "1", "abc");
        ADD_FAILURE() << "abc converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'abc' is not a valid integer value");
    }
}

} // namespace
