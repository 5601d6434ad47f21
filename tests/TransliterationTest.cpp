#include "text/Transliteration.h"

#include "runtime/Cp1251.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whether every character of the UTF-8 text has a byte in Windows-1251.
::testing::AssertionResult inCodePage(const std::string& text)
{
    // There is no step in the loop header because utf8::next moves at past the character it reads;
    // begin keeps the character's start for the message.
    for (size_t at = 0; at < text.size();) {
        const size_t begin = at;
        const char32_t ch = utf8::next(text, at);
        // The range is tested before the cast, which would cut off the upper bits: U+10041 would
        // turn into U+0041 and pass as the letter A.
        if (ch == utf8::kInvalid || ch >= 0x10000 || !cp1251::representable(static_cast<char16_t>(ch)))
            return ::testing::AssertionFailure()
                   << "byte " << begin << " of \"" << text << "\" is no character of the code page";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Transliteration, LettersOfOtherScriptsBecomeLatin)
{
    // Converted syllables of Chinese are set apart by blanks, and a blank already in the text is
    // not doubled: four characters with an ideographic space in the middle give "shan tian tai
    // lang". Japanese names in Chinese characters get the Chinese reading as well.
    const struct {
        const char* what;
        const char* name;
        const char* expected;
    } cases[] = {
        {"German umlaut", "Müller", "Muller"},
        // As macOS writes names: a letter and its combining mark, composed into the
        // code page's own letter, never stripped to the bare base letter.
        {"Russian letters decomposed", "Йошкин Ёжик, Ї, Ў", "Йошкин Ёжик, Ї, Ў"},
        {"Czech carons and acute", "Zdeněk Žák", "Zdenek Zak"},
        {"Danish ø", "Søren", "Soren"},
        {"German ß", "Straße", "Strasse"},
        {"Polish ł", "Łukasz Wałęsa", "Lukasz Walesa"},
        {"Greek", "Αλέξανδρος", "Alexandros"},
        {"Greek, final sigma", "Παπαδόπουλος", "Papadopoulos"},
        {"Chinese: pinyin without tones", "王小明", "wang xiao ming"},
        {"Chinese: a family name read as one", "单雄信", "shan xiong xin"},
        {"Japanese hiragana", "やまだ たろう", "yamada tarou"},
        {"Japanese katakana", "ヤマダ タロウ", "yamada tarou"},
        {"Japanese voiced kana", "ごとう", "gotou"},
        {"Korean", "김민수", "gimminsu"},
        {"Arabic", "محمد", "mhmd"},
        {"a combining accent on a Latin letter", "Zoe\xCC\x88", "Zoe"},
        {"Kazakh letters the generic Cyrillic transliteration leaves alone", "Нұрсұлтан", "Нuрсuлтан"},
        {"Kazakh capital before a lowercase letter takes its case", "Ғалым", "Ghалым"},
        {"Cyrillic kept byte for byte beside a Latin letter with a diacritic", "Ирина Müller-Łącka",
         "Ирина Muller-Lacka"},
        {"an ideographic space between Japanese names is one blank", "山田\xE3\x80\x80太郎", "shan tian tai lang"},
        {"an ideographic space between Latin names", "Ivan\xE3\x80\x80Petrov", "Ivan Petrov"},
        {"a mathematical letter outside the basic plane", "𝓐nna", "Anna"},
        {"fullwidth letters", "ＡＢＣ", "ABC"},
        {"a symbol spelled out, at the start", "½", "1/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string result = withCodePageLetters(c.name);
        EXPECT_EQ(result, c.expected);
        // Asked separately from the comparison, so that an expected text with a character outside
        // the code page would fail too.
        EXPECT_TRUE(inCodePage(result));
    }
}

TEST(Transliteration, WhatHasNoLetterFormIsDroppedWithoutLeavingBlanksBehind)
{
    // Where blanks stand on both sides of a dropped character, the one before it stays and the one
    // after goes: "A\t😀 B" keeps the tab. At either end of the text the blanks beside it go as
    // well, so "  😀  Ivan" becomes "Ivan". Blanks that touch no dropped character keep their
    // number.
    const struct {
        const char* what;
        const char* name;
        const char* expected;
    } cases[] = {
        {"an emoji alone", "😀", ""},
        {"a heart with its variation selector", "❤️", ""},
        {"a family joined by zero-width joiners", "👨‍👩‍👧", ""},
        {"emoji and blanks only", " 😀 ❤️ ", ""},
        {"after a name", "Мама ❤️", "Мама"},
        {"after a name and a blank", "Мама ❤️ ", "Мама"},
        {"before a name", "😀 Ivan", "Ivan"},
        {"before a name, blanks each side", "  😀  Ivan", "Ivan"},
        {"between blanks", "A 😀 B", "A B"},
        {"several between blanks", "A 😀 👍🏽 B", "A B"},
        {"with a tab on one side", "A\t😀 B", "A\tB"},
        {"joined to the word before", "Ivan😀 Petrov", "Ivan Petrov"},
        {"joined to the word after", "Ivan 😀Petrov", "Ivan Petrov"},
        {"inside a word", "Ivan😀Petrov", "IvanPetrov"},
        {"symbols among names", "Алеся ❤ Ivan ☎ 123", "Алеся Ivan 123"},
        {"a double blank elsewhere stays", "Ivan  Petrov 😀", "Ivan  Petrov"},
        {"a double blank beside a transliterated letter stays", "Ivan  Müller", "Ivan  Muller"},
        {"a zero-width joiner between letters", "Ivan\xE2\x80\x8DPetrov", "IvanPetrov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string result = withCodePageLetters(c.name);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(inCodePage(result));
    }
}

TEST(Transliteration, TextTheCodePageHoldsComesBackByteForByte)
{
    const struct {
        const char* what;
        // A std::string and not a pointer as in the tables above, because one row has a zero byte
        // inside and needs its length of 5 stated.
        std::string name;
    } cases[] = {
        {"Russian", "Иван Петрович Сидоров"},
        {"Russian with ё", "Фёдор Ёлкин"},
        {"Ukrainian", "Ґалина Їжакевич-Єременко"},
        {"Belarusian", "Ўладзімір Іваноў"},
        {"Serbian Cyrillic", "Ђорђе Јовановић Љубиша Његош Џаја"},
        {"Macedonian", "Ѓорѓи Ќосе Ѕвезда"},
        {"the code page's punctuation", "«Ёжик» № 5 — „цитата“ … ‰ € ™ §"},
        {"blanks kept exactly", "  Иван\t\tПетров   "},
        {"ASCII", "John O'Brien, Jr."},
        {"control characters", std::string("a\0b\x01\x7F", 5)},
        {"empty", ""},
        {"blanks only", "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withCodePageLetters(c.name), c.name);
    }
}

TEST(Transliteration, InvalidUtf8ComesBackUnchanged)
{
    // A single bad sequence keeps the whole text from being changed: the last row retains its
    // emoji and its ü because of the \xFF at the end. The literal "\xC0\xAF" "b" is split since b
    // is a hexadecimal digit and would be read into the escape.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a Latin-1 byte", "M\xFCller"},
        {"a Windows-1251 name", "\xC8\xE2\xE0\xED"},
        {"a sequence cut short at the end", "Ivan \xD0"},
        {"an overlong slash", "a\xC0\xAF" "b"},
        {"a surrogate", "\xED\xA0\x80"},
        {"invalid beside characters that would change", "😀 Müller \xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withCodePageLetters(c.text), c.text);
    }
}

TEST(Transliteration, ManyRunsInOneText)
{
    // Each round has a letter that shrinks from two bytes to one, a word that stays and an emoji
    // that goes. An offset into the text that was not adjusted after a replacement would therefore
    // drift further with every round.
    std::string name, expected;
    for (int i = 0; i < 2000; ++i) {
        name += "Müller Иван 😀 ";
        expected += "Muller Иван ";
    }
    // The last emoji stands at the end of the text, so the blanks around it are dropped and none
    // is left after the final name.
    expected.pop_back();
    EXPECT_EQ(withCodePageLetters(name), expected);
}

TEST(Transliteration, AResultManyTimesLongerThanTheText)
{
    // One sign for a Japanese company's four characters, read in Chinese.
    std::string name, expected;
    // Each sign takes 3 bytes and becomes 15 characters, with a blank between neighbours: 60 bytes
    // grow to 20 * 15 + 19 = 319.
    for (int i = 0; i < 20; ++i) {
        name += "㍿";
        expected += i == 0 ? "zhu shi hui she" : " zhu shi hui she";
    }
    EXPECT_EQ(withCodePageLetters(name), expected);
}

// Every character of the basic plane, alone and between Cyrillic letters: what the code
// page has stays, everything else becomes characters it has, even where ICU's own
// output lies outside it.
TEST(Transliteration, EveryCharacterEndsInTheCodePage)
{
    for (char32_t ch = 1; ch < 0x10000; ++ch) {
        // Surrogates are no characters of their own, and their UTF-8 form is invalid.
        if (ch >= 0xD800 && ch < 0xE000) continue;
        std::string alone;
        utf8::append(alone, ch);
        const bool kept = cp1251::representable(static_cast<char16_t>(ch));
        // The Cyrillic neighbours show whether a character converts differently inside a word, and
        // whether it disturbs letters that must stay.
        for (const std::string& text : {alone, "Я" + alone + "я"}) {
            const std::string result = withCodePageLetters(text);
            // ASSERT ends the test at the first failure, where EXPECT could report tens of
            // thousands of characters.
            ASSERT_TRUE(inCodePage(result)) << "U+" << std::hex << static_cast<uint32_t>(ch);
            if (kept) {
                ASSERT_EQ(result, text) << "U+" << std::hex << static_cast<uint32_t>(ch);
            }
        }
    }
}
