// notebook-find run as its users run it: what it prints of the entries found, in each
// format, its exit statuses, and the book read under the same rules as every reader's.
// Which entries a find text finds is FindQueryTest's; here only enough of it to tell the
// command's own work.

#include "ExchangeTest.h"
#include "JournalBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using FindCommand = Exchange;

CommandResult find(const std::vector<std::string>& args)
{
    return runCommand(FIND_COMMAND, args);
}

// A book of three: a phone written with the long-distance 8, one written short, and a
// name from a file made elsewhere with a line feed, a tab and the byte the code page
// leaves undefined (0x98), which the listing shows as visible stand-ins on one line.
const std::string kIvanov = entry("Иванов Иван Иванович", "8(912)345-67-89", 30);
const std::string kPetrov = entry("Петров Пётр", "555-12-34", 41);
const std::string kForeign = recordBytes("Ann\nLee\tJr\x98", "+1 212 555 0100", -7);
const std::string kIvanovLine = "Иванов Иван Иванович\tТел: 8(912)345-67-89\tВозраст: 30\n";
const std::string kPetrovLine = "Петров Пётр\tТел: 555-12-34\tВозраст: 41\n";
const std::string kForeignLine = "Ann\u240ALee\u2409Jr\uFFFD\tТел: +1 212 555 0100\tВозраст: -7\n";

TEST_F(FindCommand, PrintsTheListingLinesOfTheEntriesFoundInUtf8WithGrepsStatus)
{
    writeFile(kBookFileName, kIvanov + kPetrov + kForeign);
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    } cases[] = {
        {"no words list the whole book, in file order", {}, 0, kIvanovLine + kPetrovLine + kForeignLine},
        {"an empty word is no word", {""}, 0, kIvanovLine + kPetrovLine + kForeignLine},
        {"a part of a name, in another case", {"ПЁТР"}, 0, kPetrovLine},
        {"a missed call's number in the other prefix", {"+79123456789"}, 0, kIvanovLine},
        {"the words make one number", {"+7", "912", "345-67-89"}, 0, kIvanovLine},
        {"each word must be found", {"иван", "555"}, 1, ""},
        {"nothing found prints nothing", {"сидоров"}, 1, ""},
        {"the count of all", {"--count"}, 0, "3\n"},
        {"the count of one, the option after the words", {"+7", "912", "-c"}, 0, "1\n"},
        {"a count of none is still printed", {"--count", "сидоров"}, 1, "0\n"},
        {"the count takes no format", {"-c", "--format", "vcard", "пётр"}, 0, "1\n"},
        {"a word with a leading hyphen after --", {"--", "-0100"}, 0, kForeignLine},
        {"--format text is the listing", {"--format", "text", "ann"}, 0, kForeignLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult result = find(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
    // The Cyrillic name in UTF-8 bytes, not the book's Windows-1251 ones.
    EXPECT_EQ(find({"петров"}).out.substr(0, 4), "\xD0\x9F\xD0\xB5");
}

TEST_F(FindCommand, VCardAndCsvAreWhatTheExportWritesOfABookOfTheEntriesFound)
{
    writeFile(kBookFileName, kIvanov + kPetrov + kForeign + entry("Иванова Мария", "8-912-000-11-22", 25));
    writeFile("found.dat", kIvanov + entry("Иванова Мария", "8-912-000-11-22", 25));
    writeFile("none.dat", "");
    for (const char* format : {"vcard", "csv"}) {
        SCOPED_TRACE(format);
        const CommandResult found = find({"--format", format, "иванов"});
        EXPECT_EQ(found.exitCode, 0) << found.err;
        EXPECT_EQ(found.out, exportBook({"--format", format, "--book", "found.dat"}).out);

        // None found is still a file of the format: for CSV, the header alone.
        const CommandResult none = find({"-f", format, "сидоров"});
        EXPECT_EQ(none.exitCode, 1) << none.err;
        EXPECT_EQ(none.out, exportBook({"--format", format, "--book", "none.dat"}).out);
    }
}

TEST_F(FindCommand, AFindOfThousandsIsWrittenWhole)
{
    // More lines than the listing renders at a time, and more cards than the export holds
    // before it writes: no line, card or break is lost or doubled where the pieces meet.
    std::string book, lines;
    for (int i = 0; i < 12000; ++i) {
        const std::string name = "Фамилия Имя Отчество " + std::to_string(i);
        book += entry(name, "8-912-" + std::to_string(1000000 + i), i % 100);
        lines += name + "\tТел: 8-912-" + std::to_string(1000000 + i) + "\tВозраст: " + std::to_string(i % 100) + "\n";
    }
    writeFile(kBookFileName, book + kPetrov);
    writeFile("found.dat", book);
    const CommandResult listed = find({"фамилия"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, lines);
    const CommandResult cards = find({"--format", "vcard", "фамилия"});
    EXPECT_EQ(cards.exitCode, 0) << cards.err;
    EXPECT_EQ(cards.out, exportBook({"--book", "found.dat"}).out);
    EXPECT_GT(cards.out.size(), size_t{2} << 20);
    EXPECT_EQ(find({"-c", "+7912"}).out, "12000\n");
}

TEST_F(FindCommand, TroubleIsStatusTwoAndToldInRussian)
{
    writeFile(kBookFileName, kPetrov);
    std::filesystem::create_directory("folder.dat");
    const auto usage = [](const std::string& message) {
        return "notebook-find: " + message + "\nПодробнее: notebook-find --help\n";
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"a book that is not there", {"--book", "other.dat", "пётр"}, "notebook-find: Файл other.dat не существует\n"},
        {"a folder for a book", {"-b", "folder.dat"},
         "notebook-find: Не удалось прочитать файл folder.dat: " + std::string(std::strerror(EISDIR)) + "\n"},
        {"an unknown format", {"--format", "xml", "пётр"}, usage("неизвестный формат «xml»: text, vcard или csv")},
        {"an unknown option", {"--nope"}, usage("неизвестный параметр «--nope»")},
        {"a switch with a value", {"--count=1"}, usage("у параметра «--count» не бывает значения")},
        {"an option without its value", {"пётр", "--book"}, usage("у параметра «--book» нет значения")},
        {"an empty book name", {"--book", ""}, usage("пустое имя файла книжки")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult result = find(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // Without a book in the folder, even a find of everything is trouble, not "none".
    std::filesystem::remove(kBookFileName);
    const CommandResult missing = find({});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "notebook-find: Файл NoteBook.dat не существует\n");
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));

    const CommandResult help = find({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--format", "--count", "--book", "text", "vcard", "csv", "grep", "notebook-find --count"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const CommandResult version = find({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("notebook-find (Записная книжка) ", 0), 0u) << version.out;
}

TEST_F(FindCommand, ReadsTheBookAsItStandsBetweenChanges)
{
    const std::string torn = kForeign.substr(0, 30);  // "Ann…" begun, never finished
    const struct {
        const char* what;
        std::string book, journal;
        std::string all;        // the lines a find of everything prints
        std::string bookAfter;  // the file once the find has read it
    } cases[] = {
        {"a torn tail is never printed", kIvanov + kPetrov + torn, "", kIvanovLine + kPetrovLine,
         kIvanov + kPetrov + torn},
        {"an addition a killed writer left is rolled back first", kIvanov + kPetrov + kForeign,
         journalBytes(2 * kRecordSize, 0, ""), kIvanovLine + kPetrovLine, kIvanov + kPetrov},
        {"a correction a killed writer left: the entry as it was", kIvanov + kForeign,
         journalBytes(2 * kRecordSize, kRecordSize, kPetrov), kIvanovLine + kPetrovLine, kIvanov + kPetrov},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, c.book);
        std::filesystem::remove(kJournal);
        if (!c.journal.empty()) writeFile(kJournal, c.journal);
        const CommandResult all = find({});
        EXPECT_EQ(all.exitCode, 0) << all.err;
        EXPECT_EQ(all.out, c.all);
        EXPECT_EQ(all.err, "");
        EXPECT_EQ(readFile(kBookFileName), c.bookAfter);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
        const CommandResult unfinished = find({"ann"});
        EXPECT_EQ(unfinished.exitCode, 1);
        EXPECT_EQ(unfinished.out, "");
    }
}

} // namespace
