/*
 * Checks the text helpers of the runtime: conversion of text to a 32-bit integer and back,
 * trimming, and the wording of an error for display. One table feeds both TryStrToInt, which
 * answers a refused text with nullopt, and StrToInt, which throws EConvertError, so the two must
 * agree on each row.
 */
#include "runtime/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Conversion {
    const char* text;
    // Empty when the text must be refused.
    std::optional<int32_t> value;
};

// The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int, so the
// minus sign would be applied to a wider type.
const Conversion kConversions[] = {
    // decimal, signs and leading zeros
    {"0", 0}, {"30", 30}, {"-5", -5}, {"+5", 5}, {"007", 7}, {"-0", 0},
    {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt}, {"0000000000000000000042", 42},
    // leading spaces only; nothing after the number
    {" 7", 7}, {"   -7", -7}, {"7 ", std::nullopt}, {"\t7", std::nullopt},
    {"\n7", std::nullopt}, {"- 5", std::nullopt}, {"+-5", std::nullopt}, {"--5", std::nullopt},
    {"5-", std::nullopt}, {"1 2", std::nullopt}, {"12a", std::nullopt}, {"abc", std::nullopt},
    {"1.5", std::nullopt}, {"1e3", std::nullopt},
    // empty, blank and lone signs or prefixes
    {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt},
    {"$", std::nullopt}, {"x", std::nullopt}, {"X", std::nullopt}, {"0x", std::nullopt},
    {"0X", std::nullopt},
    // hexadecimal: any prefix, either case, 32 bits as two's complement, no sign
    {"$1F", 31}, {"$1f", 31}, {"x10", 16}, {"X10", 16}, {"0x10", 16}, {"0X10", 16},
    {" $A", 10}, {"$FFFFFFFF", -1}, {"0x80000000", -2147483647 - 1},
    {"$7FFFFFFF", 2147483647}, {"$000000001", 1}, {"$100000000", std::nullopt},
    {"-$10", std::nullopt}, {"+0x10", std::nullopt}, {"$-1", std::nullopt},
    {"$G", std::nullopt}, {"0x1 ", std::nullopt}, {"00x1", std::nullopt}, {"0xx1", std::nullopt},
    // only ASCII digits count
    {"\xD9\xA3", std::nullopt}, {"\xEF\xBC\x91", std::nullopt},
};

TEST(StrToInt, FollowsTheConversionRules)
{
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(TryStrToInt(c.text), c.value);
        if (c.value) {
            EXPECT_EQ(StrToInt(c.text), *c.value);
        } else {
            EXPECT_THROW(StrToInt(c.text), EConvertError);
        }
    }
}

TEST(StrToInt, ErrorNamesTheWholeText)
{
    // The message quotes the text untouched: " 1x" keeps its leading blank, and the empty text
    // gives two quotes with nothing between them.
    const char* texts[] = {"abc", "7 ", "", " 1x", "абв"};
    for (const char* text : texts) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + text + "' is not a valid integer value");
        }
    }
}

TEST(ErrorBoxText, AddsAPeriodAfterACharacterThatSortsAfterIt)
{
    // The last byte decides: '/' is 0x2F, just above the period's 0x2E, and gets one, while ',' is
    // 0x2C and does not. The bytes of Cyrillic letters count as above 0x7F, so they must be
    // compared as unsigned.
    const std::pair<const char*, const char*> cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"", ""},
        {"Done.", "Done."},
        {"Why?", "Why?."},       // '?' sorts after '.'
        {"Stop!", "Stop!"},      // '!' sorts before it
        {"a,", "a,"},
        {"end/", "end/."},
        {"Нет места на диске", "Нет места на диске."},  // UTF-8 bytes sort after '.'
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

TEST(Trim, RemovesEveryControlAndBlankAtBothEnds)
{
    EXPECT_EQ(Trim(" \t\r\n 12-34\x01\x1f "), "12-34");
    EXPECT_EQ(Trim("a b"), "a b");
    EXPECT_EQ(Trim("   "), "");
    // 0xA0 is negative as a signed char and would pass for a control character; it stays only if
    // bytes are compared as unsigned.
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // a Windows-1251 no-break space is text
}

TEST(IntToStr, WritesPlainDecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToStr(42), "42");
}

} // namespace
