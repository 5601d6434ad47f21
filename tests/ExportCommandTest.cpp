/*
 * Runs notebook-export as a command against books written into a fresh folder, then checks its
 * exit code, both output streams and the files left behind. The vCard and CSV tests share one
 * record of awkward bytes, so the two formats can be compared on the same input. The later tests
 * cover failures: a run that fails must leave an existing output file untouched and no temporary
 * file beside it.
 */
#include "ExchangeTest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ExportCommand = Exchange;

// A card's lines with the folding undone.
std::string unfolded(std::string text)
{
    // Long lines come out folded as CR LF and a space; removing those three bytes lets the
    // expected text ignore where the folds fall.
    for (size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 3);
    return text;
}

// A name of 60 bytes without a terminator, as a file made elsewhere may hold: line feed,
// carriage return, tab, the byte the code page leaves undefined (0x98) and a Cyrillic
// letter; a phone of 16 bytes without one too.
const std::string kForeignName = "A\nB\rC\tD\x98\xDF" + std::string(51, 'x');
const std::string kForeignPhone = "1234567890123456";
// Joined from raw bytes because entry() would read the text as UTF-8. The sizes must add up to one
// record: 60 + 16 + 4 = 80 bytes. It has to stay below the two strings it is built from, since
// these are initialised in order.
const std::string kForeignRecord = kForeignName + kForeignPhone + ageBytes(-7);

TEST_F(ExportCommand, WritesEachEntryAsAVCardInFileOrder)
{
    // The four bytes of "tail" are too short for a record: the export still succeeds, prints no
    // warning and gives three cards.
    writeFile(kBookFileName, entry("Иванов Иван Иванович", "123-45-67", 30) + kForeignRecord +
                                 entry("", "", 0) + "tail");
    const CommandResult result = exportBook({});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // A three-word name is split over the first three parts of N, a single word fills only the
    // first. In the foreign name the line feed becomes \n, while the carriage return, the tab and
    // 0x98 each become U+FFFD. An empty phone gives no TEL line at all.
    EXPECT_EQ(unfolded(result.out),
              "BEGIN:VCARD\r\nVERSION:3.0\r\n"
              "FN:Иванов Иван Иванович\r\nN:Иванов;Иван;Иванович;;\r\nTEL:123-45-67\r\n"
              "NOTE:Возраст: 30\r\nX-NOTEBOOK-AGE:30\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\n"
              "FN:A\\nB\uFFFDC\uFFFDD\uFFFDЯ" + std::string(51, 'x') + "\r\n"
              "N:A\\nB\uFFFDC\uFFFDD\uFFFDЯ" + std::string(51, 'x') + ";;;;\r\n"
              "TEL:1234567890123456\r\n"
              "NOTE:Возраст: -7\r\nX-NOTEBOOK-AGE:-7\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nN:;;;;\r\n"
              "NOTE:Возраст: 0\r\nX-NOTEBOOK-AGE:0\r\nEND:VCARD\r\n");
}

TEST_F(ExportCommand, WritesCsvWithAByteOrderMarkAndQuotesWhereNeeded)
{
    // Covers a comma, quotes to be doubled ("1" becomes """1""") and the lowest 32-bit age. Unlike
    // vCard, CSV keeps the line feed, carriage return and tab as they are inside quotes; only 0x98
    // is replaced.
    writeFile(kBookFileName, entry("Смит, Джон", "\"1\"", 1) + kForeignRecord +
                                 entry("Ёжиков Ёж", "", -2147483648));
    const CommandResult result = exportBook({"--format", "csv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "\xEF\xBB\xBFФИО,Телефон,Возраст\r\n"
              "\"Смит, Джон\",\"\"\"1\"\"\",1\r\n"
              "\"A\nB\rC\tD\uFFFDЯ" + std::string(51, 'x') + "\",1234567890123456,-7\r\n"
              "Ёжиков Ёж,,-2147483648\r\n");
}

TEST_F(ExportCommand, AnEmptyBookGivesAnEmptyExport)
{
    writeFile(kBookFileName, "");
    // vCard has nothing outside its cards, so no entries means no bytes; CSV still has its byte
    // order mark and header row.
    EXPECT_EQ(exportBook({}).out, "");
    EXPECT_EQ(exportBook({"-f", "csv"}).out, "\xEF\xBB\xBFФИО,Телефон,Возраст\r\n");
}

TEST_F(ExportCommand, AMissingOrUnreadableBookIsAnErrorAndTheOutputStaysAsItWas)
{
    writeFile("out.vcf", "old");
    CommandResult result = exportBook({"--output", "out.vcf"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "notebook-export: Файл NoteBook.dat не существует\n");

    // A folder under the book's name exists but cannot be read as a book, which is a different
    // failure from a missing file.
    std::filesystem::create_directory("folder.dat");
    result = exportBook({"--book", "folder.dat", "--output", "out.vcf"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("folder.dat"), std::string::npos) << result.err;

    EXPECT_EQ(readFile("out.vcf"), "old");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"folder.dat", "out.vcf"}));
}

TEST_F(ExportCommand, TheOutputIsReplacedOnlyWhenWholeEvenUnderAFileSizeLimit)
{
    std::string book;
    // 200 cards are sure to pass the 4096-byte limit below: their first two lines alone take 26
    // bytes each, 5200 in all.
    for (int i = 0; i < 200; ++i) book += entry("Фамилия Имя Отчество " + std::to_string(i), "555", i);
    writeFile(kBookFileName, book);
    writeFile("out.vcf", "old");

    const CommandResult limited = exportBook({"--output", "out.vcf"}, 4096);
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_NE(limited.err.find("out.vcf"), std::string::npos) << limited.err;
    EXPECT_NE(limited.err.find(std::strerror(EFBIG)), std::string::npos) << limited.err;
    EXPECT_EQ(readFile("out.vcf"), "old");
    // The partly written data must be gone as well, under whatever name it was kept.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"NoteBook.dat", "out.vcf"}));

    const CommandResult whole = exportBook({"-o", "out.vcf"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.out, "");
    // A file and standard output must get the same bytes.
    EXPECT_EQ(readFile("out.vcf"), exportBook({}).out);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"NoteBook.dat", "out.vcf"}));
}

TEST_F(ExportCommand, ABadCommandLineExitsWithTwoAndSaysWhy)
{
    writeFile(kBookFileName, entry("a", "", 1));
    // Each case needs at least one argument, because args[0] labels the failures. Code 2 is for a
    // bad command line, while a failed export exits with 1.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--format", "xml"}, "неизвестный формат «xml»: vcard или csv"},
        {{"--nope"}, "неизвестный параметр «--nope»"},
        {{"-z"}, "неизвестный параметр «-z»"},
        {{"--output"}, "у параметра «--output» нет значения"},
        {{"NoteBook.dat"}, "лишний аргумент «NoteBook.dat»"},
    };
    for (const auto& [args, message] : cases) {
        const CommandResult result = exportBook(args);
        EXPECT_EQ(result.exitCode, 2) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, "notebook-export: " + message + "\nПодробнее: notebook-export --help\n");
    }
    const CommandResult help = exportBook({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--format", "--book", "--output", "vcard", "csv"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const CommandResult version = exportBook({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this checks the prefix.
    EXPECT_EQ(version.out.rfind("notebook-export", 0), 0u) << version.out;
}

} // namespace
