// notebook-find --repeats run as its users run it: the groups it prints, its statuses, its
// refusals, and the repeats of a book imported from two phones' exports of one address
// book. Which entries are repeats is RepeatsTest's; here only enough of it to tell the
// command's own work.

#include "ExchangeTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using RepeatsCommand = Exchange;

CommandResult find(const std::vector<std::string>& args)
{
    return runCommand(FIND_COMMAND, args);
}

const std::string kPetrov = entry("Петров Иван", "8(912)345-67-89", 30);
const std::string kSidorov = entry("Сидоров", "555-12-34", 41);
const std::string kIvanPetrov = entry("Иван Петров", "+79123456789", 31);
const std::string kAlone = entry("Один", "112", 5);
const std::string kSidorovLower = entry("сидоров", "", 0);
const std::string kPetrovLine = "Петров Иван\tТел: 8(912)345-67-89\tВозраст: 30\n";
const std::string kSidorovLine = "Сидоров\tТел: 555-12-34\tВозраст: 41\n";
const std::string kIvanPetrovLine = "Иван Петров\tТел: +79123456789\tВозраст: 31\n";
const std::string kSidorovLowerLine = "сидоров\tТел: \tВозраст: 0\n";

TEST_F(RepeatsCommand, PrintsTheGroupsWithABlankLineBetweenThemAndGrepsStatus)
{
    const std::string twoGroups = kPetrovLine + kIvanPetrovLine + "\n" + kSidorovLine + kSidorovLowerLine;
    const struct {
        const char* what;
        std::string book;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    } cases[] = {
        {"two groups, each whole, in the order of their first entries",
         kPetrov + kSidorov + kAlone + kIvanPetrov + kSidorovLower, {"--repeats"}, 0, twoGroups},
        {"the short option, and --format text", kPetrov + kSidorov + kAlone + kIvanPetrov + kSidorovLower,
         {"-r", "--format", "text"}, 0, twoGroups},
        {"one group", kAlone + kSidorov + kSidorovLower, {"--repeats"}, 0, kSidorovLine + kSidorovLowerLine},
        {"the count is of groups", kPetrov + kSidorov + kIvanPetrov + kSidorovLower, {"-r", "-c"}, 0, "2\n"},
        {"no repeats print nothing", kPetrov + kSidorov + kAlone, {"--repeats"}, 1, ""},
        {"a count of none is still printed", kPetrov + kAlone, {"--count", "--repeats"}, 1, "0\n"},
        {"an empty book has none", "", {"--repeats"}, 1, ""},
        {"an empty word is no word", kSidorov + kSidorovLower, {"--repeats", ""}, 0, kSidorovLine + kSidorovLowerLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, c.book);
        const CommandResult result = find(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readFile(kBookFileName), c.book);
    }
}

TEST_F(RepeatsCommand, ThousandsOfGroupsAreWrittenWhole)
{
    // More lines than the listing renders at a time: the blank lines between groups fall
    // on both sides of where the pieces meet, and none is lost or doubled.
    std::string book, lines;
    const int groups = 1500;
    for (int i = 0; i < groups; ++i) book += entry("Имя " + std::to_string(i), std::to_string(1000000 + i), 1);
    for (int i = 0; i < groups; ++i) book += entry("имя" + std::to_string(i), "", 2);
    for (int i = 0; i < groups; ++i) {
        if (i > 0) lines += "\n";
        lines += "Имя " + std::to_string(i) + "\tТел: " + std::to_string(1000000 + i) + "\tВозраст: 1\n";
        lines += "имя" + std::to_string(i) + "\tТел: \tВозраст: 2\n";
    }
    writeFile(kBookFileName, book);
    const CommandResult result = find({"--repeats"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out == lines) << "the output is not the groups' lines";
    EXPECT_EQ(find({"-rc"}).out, std::to_string(groups) + "\n");
}

TEST_F(RepeatsCommand, TroubleIsStatusTwoAndToldInRussian)
{
    writeFile(kBookFileName, kSidorov + kSidorovLower);
    std::filesystem::create_directory("folder.dat");
    const auto usage = [](const std::string& message) {
        return "notebook-find: " + message + "\nПодробнее: notebook-find --help\n";
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"words with the repeats", {"--repeats", "сидоров"},
         usage("с --repeats слова поиска не пишутся: повторы ищутся во всей книжке")},
        {"the repeats as cards", {"--format", "vcard", "--repeats"},
         usage("повторы выводятся только строками (--format text)")},
        {"the repeats as a table", {"-r", "-f", "csv"}, usage("повторы выводятся только строками (--format text)")},
        {"a switch with a value", {"--repeats=yes"}, usage("у параметра «--repeats» не бывает значения")},
        {"a book that is not there", {"--repeats", "--book", "other.dat"},
         "notebook-find: Файл other.dat не существует\n"},
        {"a folder for a book", {"-r", "-b", "folder.dat"},
         "notebook-find: Не удалось прочитать файл folder.dat: " + std::string(std::strerror(EISDIR)) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult result = find(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    const CommandResult help = find({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--repeats", "notebook-find --repeats", "повтор"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

// The same address book exported by two phones, as each writes it: an Android phone's
// vCard 2.1 (names in quoted-printable UTF-8, soft-broken, numbers as "+7 912 345-67-89"),
// and an iPhone's vCard 3.0 (given name first, "8 (912) 345-67-89", a name in capitals, a
// letter ё written е, a contact with an e-mail and no phone). Imported through
// notebook-import, both stay: no two entries are the same name, phone and age.
TEST_F(RepeatsCommand, FindsTheContactsOfTwoPhoneExportsImportedIntoOneBook)
{
    const std::string android = REPEATS_FIXTURES "/android.vcf", iphone = REPEATS_FIXTURES "/iphone.vcf";
    const CommandResult imported = importFiles({android, iphone});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    ASSERT_EQ(readFile(kBookFileName).size(), 10 * kRecordSize) << imported.out;

    const CommandResult repeats = find({"--repeats"});
    EXPECT_EQ(repeats.exitCode, 0) << repeats.err;
    // The groups both phones' exports make, as the window lists them too.
    EXPECT_EQ(repeats.out, readFile(REPEATS_FIXTURES "/repeats.txt"));
    EXPECT_EQ(repeats.err, "");
    // Those on one phone only are in no group.
    for (const char* alone : {"Ким Ольга", "Алексей Смирнов"}) EXPECT_EQ(repeats.out.find(alone), std::string::npos);
}

} // namespace
