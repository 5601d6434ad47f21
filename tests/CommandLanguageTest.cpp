// The commands speak the language the environment asks for, English for en_* and
// Russian for any other, and write the same files in every language.

#include "ExchangeTest.h"
#include "runtime/Translation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// The environments a desktop starts the commands in: the first three want Russian (de has
// no catalogue), the last two English.
struct Environment {
    const char* what;
    const char* lang;
    const char* language;  // nullptr: unset
    bool english;
};
const Environment kEnvironments[] = {
    {"LANG=ru_RU.UTF-8", "ru_RU.UTF-8", nullptr, false},
    {"LANG=C.UTF-8", "C.UTF-8", nullptr, false},
    {"LANG=de_DE.UTF-8", "de_DE.UTF-8", nullptr, false},
    {"LANG=en_US.UTF-8", "en_US.UTF-8", nullptr, true},
    {"LANGUAGE=en LANG=C.UTF-8", "C.UTF-8", "en", true},
};

// The language's variables as the environment gives them, for as long as it lives; the
// others that would decide before LANG unset. Put back as they were at the end.
class LanguageVariables {
public:
    explicit LanguageVariables(const Environment& environment)
    {
        set("LANG", environment.lang);
        set("LANGUAGE", environment.language);
        set("LC_ALL", nullptr);
        set("LC_MESSAGES", nullptr);
    }
    ~LanguageVariables()
    {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    LanguageVariables(const LanguageVariables&) = delete;
    LanguageVariables& operator=(const LanguageVariables&) = delete;

private:
    void set(const char* name, const char* value)
    {
        const char* was = std::getenv(name);
        saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

CommandResult runIn(const Environment& environment, const std::string& program, const std::vector<std::string>& args)
{
    const LanguageVariables variables(environment);
    return runCommand(program, args);
}

// A missing book or file is told by the core, in its own words: what it says, filled
// through the catalogue the commands read, in the language chosen in the test's process.
struct Missing {
    std::vector<std::string> args;
    std::function<std::string()> said;
    int exitCode;
};

struct Command {
    const char* name;
    std::string program;
    const char *russianUsage, *englishUsage;  // --help's first line
    Missing missing;
};

const std::string kNoSuchFile = std::strerror(ENOENT);

std::vector<Command> commands()
{
    return {
        {"notebook-export", EXPORT_COMMAND, "Использование: notebook-export [ПАРАМЕТРЫ]",
         "Usage: notebook-export [OPTION]...",
         {{"--book", "absent.dat"}, [] { return textf("Файл %s не существует", {"absent.dat"}); }, 1}},
        {"notebook-import", IMPORT_COMMAND, "Использование: notebook-import [ПАРАМЕТРЫ] ФАЙЛ...",
         "Usage: notebook-import [OPTION]... FILE...",
         {{"absent.vcf"}, [] { return textf("Не удалось прочитать файл %s: %s", {"absent.vcf", kNoSuchFile}); }, 1}},
        {"notebook-find", FIND_COMMAND, "Использование: notebook-find [ПАРАМЕТРЫ] [СЛОВО...]",
         "Usage: notebook-find [OPTION]... [WORD]...",
         {{"--book", "absent.dat", "петров"}, [] { return textf("Файл %s не существует", {"absent.dat"}); }, 2}},
        {"notebook-sync", SYNC_COMMAND, "Использование: notebook-sync [ПАРАМЕТРЫ] ПАПКА",
         "Usage: notebook-sync [OPTION]... FOLDER",
         {{"--merge", "absent.vcf", "server.vcf"},
          [] { return textf("Не удалось прочитать файл %s: %s", {"absent.vcf", kNoSuchFile}); },
          1}},
    };
}

class CommandLanguage : public Exchange {
protected:
    // What the core says of each command's missing file, in Russian and in English. Filled
    // in English only when the catalogue has the core's text; before, the expectation in
    // English is its Russian too.
    static void SetUpTestSuite()
    {
        for (const Command& command : commands()) russianMissing_.push_back(command.missing.said());
        {
            const LanguageVariables english({"LANGUAGE=en", "C.UTF-8", "en", true});
            chooseLanguage();
            ASSERT_EQ(language(), "en") << "the English catalogue is not beside the tests";
            for (const Command& command : commands()) englishMissing_.push_back(command.missing.said());
        }
    }

    static std::vector<std::string> russianMissing_, englishMissing_;
};
std::vector<std::string> CommandLanguage::russianMissing_, CommandLanguage::englishMissing_;

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

TEST_F(CommandLanguage, HelpAndErrorsAreInTheLanguageAskedFor)
{
    const std::vector<Command> all = commands();
    for (size_t i = 0; i < all.size(); ++i) {
        const Command& command = all[i];
        for (const Environment& environment : kEnvironments) {
            SCOPED_TRACE(std::string(command.name) + " under " + environment.what);
            const CommandResult help = runIn(environment, command.program, {"--help"});
            EXPECT_EQ(help.exitCode, 0);
            EXPECT_EQ(firstLine(help.out), environment.english ? command.englishUsage : command.russianUsage);
            EXPECT_EQ(help.err, "");

            const CommandResult usage = runIn(environment, command.program, {"--no-such-option"});
            EXPECT_EQ(usage.exitCode, 2);
            EXPECT_EQ(usage.err, environment.english
                                     ? std::string(command.name) + ": unrecognized option '--no-such-option'\n"
                                           "Try '" + command.name + " --help' for more information.\n"
                                     : std::string(command.name) + ": неизвестный параметр «--no-such-option»\n"
                                           "Подробнее: " + command.name + " --help\n");

            const CommandResult missing = runIn(environment, command.program, command.missing.args);
            EXPECT_EQ(missing.exitCode, command.missing.exitCode);
            EXPECT_EQ(missing.out, "");
            EXPECT_EQ(missing.err, std::string(command.name) + ": " +
                                       (environment.english ? englishMissing_[i] : russianMissing_[i]) + "\n");
        }
    }
}

TEST_F(CommandLanguage, TheImportsSummaryIsInTheLanguageAskedFor)
{
    writeFile("contact.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петров Пётр\r\nTEL:+79161234567\r\nEND:VCARD\r\n");
    for (const Environment& environment : kEnvironments) {
        SCOPED_TRACE(environment.what);
        std::filesystem::remove(kBookFileName);
        const CommandResult result = runIn(environment, IMPORT_COMMAND, {"contact.vcf"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(firstLine(result.out), environment.english ? "Entries written to the book NoteBook.dat: 1"
                                                             : "В книжку NoteBook.dat записано записей: 1");
        EXPECT_EQ(readFile(kBookFileName), entry("Петров Пётр", "+79161234567", 0));
    }
}

// The files written are for other programs and other desktops: no language of the one
// that wrote them may show in them.
TEST_F(CommandLanguage, TheExportsBytesAreTheSameInEveryLanguage)
{
    writeFile(kBookFileName, entry("Иванов Иван Иванович", "123-45-67", 30) + entry("Smith John", "+1 555 0100", 41));
    for (const char* format : {"vcard", "csv"}) {
        const CommandResult russian = runIn(kEnvironments[0], EXPORT_COMMAND, {"--format", format});
        ASSERT_EQ(russian.exitCode, 0) << russian.err;
        for (const Environment& environment : kEnvironments) {
            SCOPED_TRACE(std::string(format) + " under " + environment.what);
            const CommandResult result = runIn(environment, EXPORT_COMMAND, {"--format", format});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.out, russian.out);
            const CommandResult found = runIn(environment, FIND_COMMAND, {"--format", format});
            EXPECT_EQ(found.out, russian.out) << "notebook-find writes as notebook-export does";
        }
        if (std::strcmp(format, "csv") == 0) {
            EXPECT_EQ(firstLine(russian.out), "\xEF\xBB\xBFФИО,Телефон,Возраст\r");
        }
    }
}

// Each folder the sync starts gets a book identifier of its own, which names the cards and
// is in their UIDs: the rest of each card is the same in every language.
TEST_F(CommandLanguage, TheSyncsCardsAreTheSameInEveryLanguage)
{
    writeFile(kBookFileName, entry("Иванов Иван Иванович", "123-45-67", 30));
    std::string russianCard;
    for (const Environment& environment : kEnvironments) {
        SCOPED_TRACE(environment.what);
        const std::string folder = "cards-" + std::to_string(&environment - kEnvironments);
        const CommandResult result = runIn(environment, SYNC_COMMAND, {folder});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::filesystem::path> cards;
        for (const auto& item : std::filesystem::directory_iterator(folder))
            if (item.path().extension() == ".vcf") cards.push_back(item.path());
        ASSERT_EQ(cards.size(), 1u);
        const std::string uid = cards[0].stem().string();
        std::string card = readFile(cards[0].string());
        for (size_t at; (at = card.find(uid)) != std::string::npos;) card.replace(at, uid.size(), "UID");
        if (russianCard.empty()) russianCard = card;
        EXPECT_EQ(card, russianCard);
    }
    EXPECT_NE(russianCard.find("FN:Иванов Иван Иванович\r\n"), std::string::npos) << russianCard;
}

} // namespace
