// UTF-16 text, as the listing holds it, made UTF-8 for a terminal or a pipe.

#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string fromUtf16(std::u16string_view text)
{
    TextBuffer out;
    out.append("<");  // what stands before must stay
    utf8::appendUtf16(out, text);
    return std::string(out.view().substr(1));
}

TEST(Utf8FromUtf16, EachCharacterTakesItsBytesAndAHalfPairBecomesTheReplacement)
{
    const struct {
        const char* what;
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {"nothing", u"", ""},
        {"ASCII", u"Tel: 123\t", "Tel: 123\t"},
        {"Cyrillic, two bytes a letter", u"Ёжиков ёж", "Ёжиков ёж"},
        {"a control byte's picture and the code page's euro, three bytes", u"A\u240AB\u20AC", "A␊B€"},
        {"a pair of surrogates is one character of four bytes", u"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
        {"a high surrogate alone, inside and at the end", u"a\xD83D" u"b\xD83D", "a\uFFFDb\uFFFD"},
        {"low surrogates alone, and a high one last", u"\xDE00\xDE00\xD83D",
         "\uFFFD\uFFFD\uFFFD"},
        {"every unit three bytes: the room asked for is enough", std::u16string(5000, u'\u2421'),
         [] {
             std::string s;
             for (int i = 0; i < 5000; ++i) s += "\u2421";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string made = fromUtf16(c.text);
        EXPECT_EQ(made, c.utf8);
        EXPECT_TRUE(utf8::valid(made));
    }
}

} // namespace
