// Which language the environment asks for, and texts with values filled in.

#include "runtime/Translation.h"

#include <gtest/gtest.h>

TEST(Translation, TheLanguageIsTheFirstVariableSetThatNamesOneThereIsACatalogueFor)
{
    const auto hasCatalogue = [](const std::string& code) { return code == "en" || code == "uk"; };
    const struct {
        const char *language, *lcAll, *lcMessages, *lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "ru"},
        {nullptr, nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "ru"},
        {nullptr, nullptr, nullptr, "POSIX", "ru"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "ru"},  // no catalogue: the program's own
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "en_GB", "en"},
        {nullptr, nullptr, nullptr, "uk_UA.UTF-8", "uk"},
        {"en", nullptr, nullptr, "ru_RU.UTF-8", "en"},
        {"de:en", nullptr, nullptr, "ru_RU.UTF-8", "en"},  // the first in the list there is
        {"ru:en", nullptr, nullptr, "en_US.UTF-8", "ru"},
        {"de:fr", nullptr, nullptr, "en_US.UTF-8", "en"},  // none in the list: the locale's
        {"", nullptr, nullptr, "en_US.UTF-8", "en"},       // set but empty is unset
        {nullptr, "C", nullptr, "en_US.UTF-8", "ru"},      // LC_ALL comes before LANG
        {nullptr, "en_US.UTF-8", "ru_RU.UTF-8", nullptr, "en"},
        {nullptr, nullptr, "en_US.UTF-8", "ru_RU.UTF-8", "en"},
        {nullptr, nullptr, "", "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "english", "ru"},  // no language's name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(languageFor(c.language, c.lcAll, c.lcMessages, c.lang, hasCatalogue), c.expected);
    }
}

TEST(Translation, ValuesGoWhereTheTextSays)
{
    const struct {
        const char* format;
        std::initializer_list<std::string_view> values;
        const char* expected;
    } cases[] = {
        {"Не удалось прочитать файл %s: %s", {"a.vcf", "нет доступа"}, "Не удалось прочитать файл a.vcf: нет доступа"},
        {"%2$s, затем %1$s", {"первое", "второе"}, "второе, затем первое"},
        {"100%% и %s", {"ещё"}, "100% и ещё"},
        {"%s", {"%s"}, "%s"},                  // a value is never read as a format
        {"%s и %s", {"один"}, "один и "},       // a value missing: nothing in its place
        {"%d и %", {}, "%d и %"},               // what is no placeholder stays
        {"без значений", {"лишнее"}, "без значений"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(textf(c.format, c.values), c.expected);
    }
}
