#include "TempDir.h"
#include "runtime/HelpFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// A line starting with # is dropped even inside a topic, blank lines go at a topic's ends but stay
// in its middle, and CR LF becomes LF. [x] holds no number, so it opens no topic and stays in the
// body of topic 2.
const char kHelp[] =
    "# comment\n"
    "[1] Первый раздел\n"
    "\n"
    "Строка один.\r\n"
    "\n"
    "\n"
    "Строка два.\n"
    "# comment inside\n"
    "\n"
    "[2]   Второй  \n"
    "Текст два.\n"
    "[x] not a topic\n";

TEST(ParseHelpTopic, PicksTheTopicByContextNumber)
{
    const auto one = parseHelpTopic(kHelp, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, "Первый раздел");
    // The two blank lines in the middle survive as three line feeds in a row.
    EXPECT_EQ(one->body, "Строка один.\n\n\nСтрока два.");

    const auto two = parseHelpTopic(kHelp, 2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->title, "Второй");
    EXPECT_EQ(two->body, "Текст два.\n[x] not a topic");

    EXPECT_FALSE(parseHelpTopic(kHelp, 3));
    EXPECT_FALSE(parseHelpTopic("", 1));

    const auto all = parseHelpTopics(kHelp);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].title, "Первый раздел");
    EXPECT_EQ(all[1].body, "Текст два.\n[x] not a topic");
}

using LoadHelpTopic = InTempDir;

TEST_F(LoadHelpTopic, LooksInEachFolderInTurn)
{
    // "first" is never created, so the search must pass over a folder that does not exist.
    std::filesystem::create_directories("second");
    writeFile("second/HELP.HLP", "[1] Из второй папки\n");
    auto found = loadHelpTopic("HELP.HLP", {"", "first", "second"}, 1);
    ASSERT_TRUE(found.topic) << found.error;
    EXPECT_EQ(found.topic->title, "Из второй папки");

    // The empty folder name means the working folder. It stands first in the list, so this file
    // wins over the one in second/.
    writeFile("HELP.HLP", "[1] Из рабочей папки\n");
    found = loadHelpTopic("HELP.HLP", {"", "second"}, 1);
    ASSERT_TRUE(found.topic) << found.error;
    EXPECT_EQ(found.topic->title, "Из рабочей папки");
}

TEST_F(LoadHelpTopic, ExplainsEveryWayItCanFail)
{
    const auto missing = loadHelpTopic("HELP.HLP", {"", "nowhere"}, 1);
    EXPECT_FALSE(missing.topic);
    EXPECT_NE(missing.error.find("HELP.HLP не найден"), std::string::npos) << missing.error;
    EXPECT_NE(missing.error.find("nowhere"), std::string::npos) << missing.error;

    // The file is found now, so the message must speak of the absent topic and no longer of an
    // absent file.
    writeFile("HELP.HLP", "[2] Другой\n");
    const auto noTopic = loadHelpTopic("HELP.HLP", {""}, 1);
    EXPECT_NE(noTopic.error.find("нет раздела 1"), std::string::npos) << noTopic.error;

    // mkfifo fails when the name is taken, so the regular file has to go first.
    std::filesystem::remove("HELP.HLP");
    ASSERT_EQ(::mkfifo("HELP.HLP", 0600), 0);  // would block a plain open
    const auto pipe = loadHelpTopic("HELP.HLP", {""}, 1);
    EXPECT_NE(pipe.error.find("Не удалось прочитать файл справки HELP.HLP"), std::string::npos)
        << pipe.error;
}

TEST(HelpFoldersFor, PutsTheLanguagesSubfoldersFirstAndTheRussianAfter)
{
    const std::vector<std::string> folders{"", "/usr/bin", "/usr/share/notebook"};
    const struct {
        const char* what;
        std::string language;
        std::vector<std::string> expected;
    } cases[] = {
        {"Russian is the folders themselves", "ru", folders},
        {"no language chosen is Russian", "", folders},
        {"English: en in each, the working folder's too, then the Russian",
         "en",
         {"en", "/usr/bin/en", "/usr/share/notebook/en", "", "/usr/bin", "/usr/share/notebook"}},
        {"any other language the same way", "uk",
         {"uk", "/usr/bin/uk", "/usr/share/notebook/uk", "", "/usr/bin", "/usr/share/notebook"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(helpFoldersFor(c.language, folders), c.expected);
    }
}

TEST_F(LoadHelpTopic, FindsTheLanguagesHelpAnywhereBeforeTheRussianAndFallsBackToIt)
{
    // The Russian in the working folder, the English only in the data folder.
    std::filesystem::create_directories("data/en");
    writeFile("HELP.HLP", "[1] Записная книжка\n");
    writeFile("data/HELP.HLP", "[1] Установленная\n");
    writeFile("data/en/HELP.HLP", "[1] Notebook\n");
    const std::vector<std::string> folders{"", "data"};
    const struct {
        const char* language;
        const char* title;
    } cases[] = {{"ru", "Записная книжка"}, {"en", "Notebook"}, {"uk", "Записная книжка"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const auto found = loadHelpTopic("HELP.HLP", helpFoldersFor(c.language, folders), 1);
        ASSERT_TRUE(found.topic) << found.error;
        EXPECT_EQ(found.topic->title, c.title);
    }
}

TEST(ShippedHelp, HasTopicOneAboutTheProgram)
{
    const auto help = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR}, 1);
    ASSERT_TRUE(help.topic) << help.error;
    EXPECT_EQ(help.topic->title, "Записная книжка");
    for (const char* mentioned : {"Добавить", "Считать", "Поиск", "Диаграмма", "NoteBook.dat", "F1"})
        EXPECT_NE(help.topic->body.find(mentioned), std::string::npos) << mentioned;
}

TEST(ShippedHelp, TellsHowToCorrectAndDeleteAnEntry)
{
    const auto help = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR}, 1);
    ASSERT_TRUE(help.topic) << help.error;
    // Matched letter for letter, so rewording a label or message in the help text breaks this
    // test.
    for (const char* mentioned : {"«Изменить запись…» (F2)", "«Удалить запись» (Ctrl+Shift+Delete)",
                                  "Изменение записи", "Сохранить", "Удалить записей: N?", "правой кнопкой",
                                  "Книжка изменилась после того, как список был показан."})
        EXPECT_NE(help.topic->body.find(mentioned), std::string::npos) << mentioned;
}

TEST(ShippedHelp, HasATopicOnExportAndImportThatTopicOneLeadsTo)
{
    const auto one = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR}, 1);
    const auto two = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR}, 2);
    ASSERT_TRUE(one.topic) << one.error;
    ASSERT_TRUE(two.topic) << two.error;
    EXPECT_EQ(two.topic->title, "Экспорт и импорт");
    for (const char* mentioned : {"раздел 2 «Экспорт и импорт»", "notebook-export", "notebook-import"})
        EXPECT_NE(one.topic->body.find(mentioned), std::string::npos) << mentioned;
    for (const char* mentioned : {"notebook-export", "notebook-import", "--format", "--output", "--book",
                                  "--skip-invalid", "--verbose", "Не перенесено в книжку", "vCard", "CSV",
                                  "NoteBook.dat", "notebook-sync",
                                  "man notebook-sync", "notebook-sync.timer"})
        EXPECT_NE(two.topic->body.find(mentioned), std::string::npos) << mentioned;
}

// The runs of Latin letters, digits and the signs of commands and numbers in a text:
// the commands, options, keys, file names, formats and numbers that a translation of the
// help keeps as they are.
std::set<std::string> keptAsTheyAre(const std::string& text)
{
    std::set<std::string> runs;
    std::string run;
    auto end = [&] {
        while (!run.empty() && (run.back() == '.' || run.back() == ':' || run.back() == '=')) run.pop_back();
        if (run.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
            runs.insert(run);
        run.clear();
    };
    for (const char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("+-./@~_=").find(c) != std::string_view::npos;
        if (kept) run += c;
        else end();
    }
    end();
    return runs;
}

bool hasCyrillic(const std::string& text)
{
    // The Cyrillic letters' UTF-8 lead bytes: U+0400 to U+04FF.
    return text.find_first_of("\xD0\xD1\xD2\xD3") != std::string::npos;
}

// Every translated help, help/LANG/MORVEL.HLP: the program asks for a topic by its number
// whatever the language, so each has the Russian's topics under the same numbers.
TEST(ShippedHelp, EachTranslationHasEveryTopicOfTheRussianUnderItsNumber)
{
    const auto russian = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR}, 1);
    ASSERT_TRUE(russian.topic) << russian.error;
    std::vector<std::string> languages;
    for (const auto& entry : std::filesystem::directory_iterator(HELP_SOURCE_DIR))
        if (std::filesystem::is_regular_file(entry.path() / "MORVEL.HLP"))
            languages.push_back(entry.path().filename().string());
    EXPECT_NE(std::find(languages.begin(), languages.end(), "en"), languages.end());
    for (const std::string& language : languages) {
        const auto translated = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR "/" + language}, 1);
        ASSERT_TRUE(translated.topic) << translated.error;
        ASSERT_EQ(translated.topics.size(), russian.topics.size()) << language;
        for (size_t i = 0; i < russian.topics.size(); ++i) {
            const HelpTopic& ru = russian.topics[i];
            const HelpTopic& other = translated.topics[i];
            SCOPED_TRACE(language + ": " + other.title);
            EXPECT_EQ(other.context, ru.context);
            EXPECT_FALSE(other.title.empty());
            // Nothing of what the reader types or reads on the screen as it is left out.
            const std::set<std::string> kept = keptAsTheyAre(other.body);
            for (const std::string& run : keptAsTheyAre(ru.body))
                EXPECT_TRUE(kept.count(run)) << "the translation lacks " << run;
        }
    }
}

TEST(ShippedHelp, TheEnglishTitlesAreEnglish)
{
    const auto english = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR "/en"}, 1);
    ASSERT_TRUE(english.topic) << english.error;
    std::vector<std::string> titles;
    for (const HelpTopic& topic : english.topics) {
        titles.push_back(topic.title);
        EXPECT_FALSE(hasCyrillic(topic.title)) << topic.title;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Notebook", "Export and import", "Finding by a piece of a name or phone"}));
}

TEST(ShippedHelp, TheEnglishNamesTheWindowsAndTheFileItsTopicsAreAbout)
{
    const auto one = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR "/en"}, 1);
    const auto two = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR "/en"}, 2);
    const auto three = loadHelpTopic("MORVEL.HLP", {HELP_SOURCE_DIR "/en"}, 3);
    ASSERT_TRUE(one.topic && two.topic && three.topic) << one.error;
    for (const char* mentioned : {"\"Add\"", "\"List\"", "\"Search\"", "\"Chart\"", "\"Age distribution\"",
                                  "\"Edit entry…\" (F2)", "\"Delete entry\" (Ctrl+Shift+Delete)",
                                  "topic 2 \"Export and import\"", "subfolder en"})
        EXPECT_NE(one.topic->body.find(mentioned), std::string::npos) << mentioned;
    // The files stay Russian in every language, and the help says so where it shows them.
    for (const char* mentioned : {"ФИО,Телефон,Возраст", "\"Возраст: …\"", "in every language"})
        EXPECT_NE(two.topic->body.find(mentioned), std::string::npos) << mentioned;
    for (const char* mentioned : {"\"Find:\"", "\"Found: 12\"", "\"Not found\"", "see topic 1"})
        EXPECT_NE(three.topic->body.find(mentioned), std::string::npos) << mentioned;
}

} // namespace
