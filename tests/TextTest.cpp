/*
 * Checks the Windows-1251 conversion in both directions, on known letters, on all 256 bytes and on
 * whole texts. Decoding always yields a character, with U+FFFD for the undefined byte 0x98, while
 * encoding gives nullopt for a text with even one character the code page lacks.
 */
#include "runtime/Cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1251, KnownLettersBothWays)
{
    const std::pair<unsigned char, char16_t> letters[] = {
        {0x41, u'A'}, {0xC0, u'А'}, {0xDF, u'Я'}, {0xE0, u'а'}, {0xFF, u'я'},
        {0xA8, u'Ё'}, {0xB8, u'ё'}, {0xB9, u'№'}, {0x88, u'€'}, {0xA0, u'\u00A0'},
        {0x00, u'\0'},
    };
    for (const auto& [byte, ch] : letters) {
        EXPECT_EQ(cp1251::toUnicode(byte), ch) << int(byte);
        // The view is given its length of 1 because the last row is a zero character, at which a
        // plain pointer would end as empty text.
        EXPECT_EQ(cp1251::fromUnicode(std::u16string_view(&ch, 1)),
                  std::string(1, static_cast<char>(byte)));
    }
}

TEST(Cp1251, EveryDefinedByteRoundTripsAndTheUndefinedOneShowsAsReplacement)
{
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        const char16_t ch = cp1251::toUnicode(static_cast<unsigned char>(b));
        if (ch == u'\uFFFD') {
            ++undefined;
            EXPECT_EQ(b, 0x98);
            continue;
        }
        EXPECT_TRUE(cp1251::representable(ch));
        EXPECT_EQ(cp1251::fromUnicode(std::u16string_view(&ch, 1)),
                  std::string(1, static_cast<char>(b)));
    }
    EXPECT_EQ(undefined, 1);
}

TEST(Cp1251, RefusesTextWithAnyCharacterOutsideTheCodePage)
{
    // U+FFFD is refused too, so what decoding puts in for 0x98 cannot be encoded back.
    const char16_t* texts[] = {u"Петров é", u"中文", u"a\U0001F600", u"\uFFFD", u"\u0100"};
    for (const char16_t* text : texts) EXPECT_EQ(cp1251::fromUnicode(text), std::nullopt);
    EXPECT_EQ(cp1251::fromUnicode(u"Иванов И.И."), std::string("\xC8\xE2\xE0\xED\xEE\xE2 \xC8.\xC8."));
}

TEST(Cp1251, DecodesAWholeLineIncludingUndefinedBytes)
{
    EXPECT_EQ(cp1251::toUnicode(std::string_view("\xCF\xE5\x98\xF2\xF0", 5)), u"Пе\uFFFDтр");
}

} // namespace
