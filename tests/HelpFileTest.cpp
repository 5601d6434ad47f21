#include "TempDir.h"
#include "runtime/HelpFile.h"

#include <gtest/gtest.h>

namespace {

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
    std::filesystem::create_directories("second");
    writeFile("second/HELP.HLP", "[1] Из второй папки\n");
    auto found = loadHelpTopic("HELP.HLP", {"", "first", "second"}, 1);
    ASSERT_TRUE(found.topic) << found.error;
    EXPECT_EQ(found.topic->title, "Из второй папки");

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

    writeFile("HELP.HLP", "[2] Другой\n");
    const auto noTopic = loadHelpTopic("HELP.HLP", {""}, 1);
    EXPECT_NE(noTopic.error.find("нет раздела 1"), std::string::npos) << noTopic.error;

    std::filesystem::remove("HELP.HLP");
    ASSERT_EQ(::mkfifo("HELP.HLP", 0600), 0);  // would block a plain open
    const auto pipe = loadHelpTopic("HELP.HLP", {""}, 1);
    EXPECT_NE(pipe.error.find("Не удалось прочитать файл справки HELP.HLP"), std::string::npos)
        << pipe.error;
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

} // namespace
