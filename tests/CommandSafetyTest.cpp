// What the commands must never do to the user's files, run as real processes: read,
// replace or write into the book as if it were another file, leave a temporary file
// behind when interrupted, widen the permissions of a file they replace, call a failed
// write on the standard output a success, or name the wrong option in an error.

#include "ExchangeTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

using CommandSafety = Exchange;
namespace fs = std::filesystem;

// How a command is started: its standard input and output (a file opened with the
// flags given; .command-stdout is read back as the result's out), its umask, and for a
// test run as root, the user (and that user's own group, no others) it runs as.
struct Streams {
    std::string in = "/dev/null";
    std::string out = ".command-stdout";
    int outFlags = O_WRONLY | O_CREAT | O_TRUNC;
    mode_t umask = 022;
    std::optional<uid_t> user = std::nullopt;
};

constexpr char kOutName[] = ".command-stdout", kErrName[] = ".command-stderr";

pid_t startCommand(const std::string& program, const std::vector<std::string>& args,
                   const Streams& streams = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(streams.in.c_str(), O_RDONLY);
        const int out = ::open(streams.out.c_str(), streams.outFlags, 0600);
        const int err = ::open(kErrName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        ::umask(streams.umask);
        if (streams.user && (::setgroups(0, nullptr) != 0 || ::setgid(*streams.user) != 0 ||
                             ::setuid(*streams.user) != 0))
            ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// Waits for the command, at most a minute (then kills it and fails), and collects what
// it said; its standard output only when it went to .command-stdout.
CommandResult finishCommand(pid_t child)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the command did not end within a minute";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto slurp = [](const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ::unlink(name);
        return text;
    };
    CommandResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", slurp(kErrName)};
    if (fs::exists(kOutName)) result.out = slurp(kOutName);
    return result;
}

CommandResult run(const std::string& program, const std::vector<std::string>& args,
                  const Streams& streams = {})
{
    return finishCommand(startCommand(program, args, streams));
}

// Every name in the folder with what it holds and its number of links (a symbolic link:
// where it points), to see that nothing was changed, added or left behind.
std::map<std::string, std::string> folderState()
{
    std::map<std::string, std::string> state;
    for (const auto& item : fs::directory_iterator(".")) {
        if (item.is_symlink()) {
            state[item.path().filename().string()] = "-> " + fs::read_symlink(item.path()).string();
            continue;
        }
        std::ifstream in(item.path(), std::ios::binary);
        state[item.path().filename().string()] =
            std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} + "|" +
            std::to_string(item.hard_link_count());
    }
    return state;
}

// A copy of the program in the test's folder, for a user other than the one who built
// it: the build may lie in a folder only its owner may enter (a clone in root's home, a
// folder made with mkdir -m 700). The commands need nothing beside them, only system
// libraries.
std::string copyForAnotherUser(const std::string& program, const fs::path& folder)
{
    const fs::path copy = folder / fs::path(program).filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
}

void emptyFolder()
{
    for (const auto& item : fs::directory_iterator(".")) fs::remove(item.path());
}

const std::string kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иванов Иван\r\nTEL:123-45-67\r\nEND:VCARD\r\n";

TEST_F(CommandSafety, AnImportRefusesABookThatIsOneOfItsInputs)
{
    // The book is a vCard here, as when a user swaps the two names: the harm is that the
    // import cuts the text and appends binary records to it.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> make;
        std::string in = "/dev/null";
        std::string input = "файл «self.vcf»";  // how the message names the input
        std::string book = "self.vcf";
    };
    const Case cases[] = {
        {"the book named as an input", {"--book", "self.vcf", "self.vcf"}, [] {}},
        {"an input that is a link to the book",
         {"--book", "self.vcf", "other.vcf", "link.vcf"},
         [] { fs::create_symlink("self.vcf", "link.vcf"); }, "/dev/null", "файл «link.vcf»"},
        {"the book reached through a link",
         {"--book", "link.dat", "self.vcf"},
         [] { fs::create_symlink("self.vcf", "link.dat"); }, "/dev/null", "файл «self.vcf»", "link.dat"},
        {"an input that is a hard link to the book",
         {"--book", "self.vcf", "hard.vcf"},
         [] { fs::create_hard_link("self.vcf", "hard.vcf"); }, "/dev/null", "файл «hard.vcf»"},
        {"the standard input is the book", {"--book", "self.vcf", "other.vcf", "-"}, [] {}, "self.vcf",
         "стандартный ввод"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        writeFile("self.vcf", kCard);
        writeFile("other.vcf", kCard);
        c.make();
        const auto before = folderState();
        const CommandResult result = run(IMPORT_COMMAND, c.args, {.in = c.in});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "notebook-import: " + c.input + " — это и есть книжка «" + c.book +
                                  "»; книжку нельзя дописать из неё самой, книжка не изменена\n");
        EXPECT_EQ(folderState(), before);
    }

    // A copy is another file, however alike: it is not taken for the input, but its
    // text shows it is no book, and nothing is written into it either.
    emptyFolder();
    writeFile("self.vcf", kCard);
    fs::copy_file("self.vcf", "copy.vcf");
    const CommandResult copied = run(IMPORT_COMMAND, {"--book", "copy.vcf", "self.vcf"});
    EXPECT_EQ(copied.exitCode, 1);
    EXPECT_EQ(copied.err, "notebook-import: Файл copy.vcf не похож на книжку: в нём строки текста (vCard, CSV "
                          "или другой текст); в него ничего не записано\n");
    EXPECT_EQ(readFile("copy.vcf"), kCard);
}

TEST_F(CommandSafety, AnExportRefusesAnOutputThatIsItsBook)
{
    const std::string book = entry("Иванов Иван", "123-45-67", 30) + entry("Петров Пётр", "", 41);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> make;
        Streams streams = {};
        std::string output = "файл вывода «NoteBook.dat»";
        std::string book = "NoteBook.dat";
    };
    const Case cases[] = {
        {"the book named as the output", {"--output", "NoteBook.dat"}, [] {}},
        {"the book reached through a link, the output by its name",
         {"--book", "link.dat", "--output", "NoteBook.dat"},
         [] { fs::create_symlink("NoteBook.dat", "link.dat"); }, {}, "файл вывода «NoteBook.dat»", "link.dat"},
        {"an output that is a link to the book",
         {"--format", "csv", "-o", "out.csv"},
         [] { fs::create_symlink("NoteBook.dat", "out.csv"); }, {}, "файл вывода «out.csv»"},
        {"an output that is a hard link to the book",
         {"-o", "hard.vcf"},
         [] { fs::create_hard_link("NoteBook.dat", "hard.vcf"); }, {}, "файл вывода «hard.vcf»"},
        {"the standard output appends to the book", {}, [] {},
         {.out = "NoteBook.dat", .outFlags = O_WRONLY | O_APPEND}, "стандартный вывод"},
        {"-o - is the standard output, which appends to the book", {"-o", "-"}, [] {},
         {.out = "NoteBook.dat", .outFlags = O_WRONLY | O_APPEND}, "стандартный вывод"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        writeFile(kBookFileName, book);
        c.make();
        const auto before = folderState();
        const CommandResult result = run(EXPORT_COMMAND, c.args, c.streams);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "notebook-export: " + c.output + " — это и есть книжка «" + c.book +
                                  "»; выгрузку нельзя записать в саму книжку, ничего не записано\n");
        EXPECT_EQ(folderState(), before);
    }

    // A copy of the book is another file: it is replaced as any output is.
    emptyFolder();
    writeFile(kBookFileName, book);
    fs::copy_file(kBookFileName, "copy.dat");
    const CommandResult copied = run(EXPORT_COMMAND, {"--output", "copy.dat"});
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_EQ(readFile("copy.dat").rfind("BEGIN:VCARD\r\n", 0), 0u);
}

TEST_F(CommandSafety, AFindRefusesAStandardOutputThatGoesIntoItsBook)
{
    // notebook-find >> NoteBook.dat would append text to the book, spoiling every entry
    // after it; a count would too.
    const std::string book = entry("Иванов Иван", "123-45-67", 30) + entry("Петров Пётр", "", 41);
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> make;
        std::string book = "NoteBook.dat";
    } cases[] = {
        {"the listing", {}, [] {}},
        {"the count", {"--count", "иван"}, [] {}},
        {"the book named through a link", {"--book", "link.dat", "-f", "csv"},
         [] { fs::create_symlink("NoteBook.dat", "link.dat"); }, "link.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        writeFile(kBookFileName, book);
        c.make();
        const auto before = folderState();
        const CommandResult result =
            run(FIND_COMMAND, c.args, {.out = "NoteBook.dat", .outFlags = O_WRONLY | O_APPEND});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "notebook-find: стандартный вывод — это и есть книжка «" + c.book +
                                  "»; найденное нельзя записать в саму книжку, ничего не записано\n");
        EXPECT_EQ(folderState(), before);
    }
}

TEST_F(CommandSafety, AnInterruptedExportRemovesItsTemporaryFileAndLeavesTheTargetAsItWas)
{
    // A book large enough for the export to be caught halfway: two million entries.
    {
        const std::string record = entry("Сидоров Сидор Сидорович", "+7 912 345-67-89", 42);
        std::string block;
        for (int i = 0; i < 10000; ++i) block += record;
        std::ofstream out(kBookFileName, std::ios::binary);
        for (int i = 0; i < 200; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(fs::file_size(kBookFileName), 2'000'000u * 80);

    const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, name] : signals) {
        SCOPED_TRACE(name);
        writeFile("out.vcf", "old");
        fs::permissions("out.vcf", fs::perms::owner_read | fs::perms::owner_write);
        const pid_t child = startCommand(EXPORT_COMMAND, {"--output", "out.vcf"});

        // Once the temporary file has some of the output in it, the export is halfway.
        bool halfway = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!halfway && std::chrono::steady_clock::now() < deadline) {
            for (const auto& item : fs::directory_iterator(".")) {
                std::error_code gone;  // the file may go between the listing and the look
                if (item.path().filename().string().starts_with(".notebook-export-") &&
                    fs::file_size(item.path(), gone) > 0 && !gone)
                    halfway = true;
            }
            if (!halfway) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(halfway) << "no temporary file with the output started in it appeared";
        ::kill(child, signal);
        const CommandResult result = finishCommand(child);

        EXPECT_EQ(result.exitCode, 128 + signal);
        EXPECT_EQ(result.err, std::string("notebook-export: прервано (") + name + "); файл вывода не изменён\n");
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"NoteBook.dat", "out.vcf"}));
        EXPECT_EQ(readFile("out.vcf"), "old");
        EXPECT_EQ(fs::status("out.vcf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(CommandSafety, AnInterruptedImportSaysTheBookIsUnchanged)
{
    // The import is stopped while it waits for the rest of its input from a pipe.
    const std::string book = entry("Иванов Иван", "123-45-67", 30);
    writeFile(kBookFileName, book);
    ASSERT_EQ(::mkfifo("cards.vcf", 0600), 0);
    const pid_t child = startCommand(IMPORT_COMMAND, {"cards.vcf"});
    // The pipe opens for writing once the import has opened it for reading.
    int pipe = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((pipe = ::open("cards.vcf", O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (pipe < 0) ::kill(child, SIGKILL);
    ASSERT_GE(pipe, 0) << std::strerror(errno);
    const std::string start = repeated(kCard, 100);
    ASSERT_EQ(::write(pipe, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ::kill(child, SIGTERM);
    const CommandResult result = finishCommand(child);
    ::close(pipe);

    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_EQ(result.err, "notebook-import: прервано (SIGTERM); книжка не изменена\n");
    EXPECT_EQ(readFile(kBookFileName), book);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"NoteBook.dat", "cards.vcf"}));
}

TEST_F(CommandSafety, AFailedWriteOnTheStandardOutputIsAnError)
{
    writeFile(kBookFileName, entry("Иванов Иван", "123-45-67", 30));
    writeFile("in.csv", "name,phone\nПетров Пётр,555\n");
    const std::string full = "/dev/full", noSpace = std::strerror(ENOSPC);
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        std::string message;
        int exitCode = 1;  // notebook-find's 1 is "none found": its trouble is 2
    };
    const Case cases[] = {
        {"a vCard export", EXPORT_COMMAND, {}, "notebook-export: Не удалось записать стандартный вывод: " + noSpace},
        {"a CSV export", EXPORT_COMMAND, {"-f", "csv"}, "notebook-export: Не удалось записать стандартный вывод: " + noSpace},
        {"-o -", EXPORT_COMMAND, {"-o", "-"}, "notebook-export: Не удалось записать стандартный вывод: " + noSpace},
        {"the export's help", EXPORT_COMMAND, {"--help"}, "notebook-export: Не удалось записать стандартный вывод: " + noSpace},
        {"the export's version", EXPORT_COMMAND, {"-V"}, "notebook-export: Не удалось записать стандартный вывод: " + noSpace},
        {"the import's help", IMPORT_COMMAND, {"-h"}, "notebook-import: Не удалось записать стандартный вывод: " + noSpace},
        {"the import's version", IMPORT_COMMAND, {"--version"}, "notebook-import: Не удалось записать стандартный вывод: " + noSpace},
        {"the import's summary", IMPORT_COMMAND, {"in.csv"},
         "notebook-import: Не удалось записать стандартный вывод: " + noSpace +
             "; записи в книжку NoteBook.dat сохранены"},
        {"a find's lines", FIND_COMMAND, {}, "notebook-find: Не удалось записать стандартный вывод: " + noSpace, 2},
        {"a find's cards", FIND_COMMAND, {"-f", "vcard", "иван"},
         "notebook-find: Не удалось записать стандартный вывод: " + noSpace, 2},
        {"a find's count", FIND_COMMAND, {"--count"}, "notebook-find: Не удалось записать стандартный вывод: " + noSpace, 2},
        {"the find's help", FIND_COMMAND, {"--help"}, "notebook-find: Не удалось записать стандартный вывод: " + noSpace, 2},
        {"the find's version", FIND_COMMAND, {"-V"}, "notebook-find: Не удалось записать стандартный вывод: " + noSpace, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult result = run(c.program, c.args, {.out = full, .outFlags = O_WRONLY});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
    }
    // The summary could not be shown, but the records were stored, as the message says.
    EXPECT_EQ(readFile(kBookFileName), entry("Иванов Иван", "123-45-67", 30) + entry("Петров Пётр", "555", 0));

    // "-" is the standard output; an empty name is no file at all.
    const CommandResult dash = run(EXPORT_COMMAND, {"-o", "-"});
    EXPECT_EQ(dash.exitCode, 0) << dash.err;
    EXPECT_EQ(dash.out, run(EXPORT_COMMAND, {}).out);
    EXPECT_EQ(dash.out.rfind("BEGIN:VCARD\r\n", 0), 0u);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--output", ""}, {"--output="}, {"-o", ""}}) {
        SCOPED_TRACE(args[0]);
        const CommandResult empty = run(EXPORT_COMMAND, args);
        EXPECT_EQ(empty.exitCode, 2);
        EXPECT_EQ(empty.out, "");
        EXPECT_EQ(empty.err, "notebook-export: пустое имя файла вывода\nПодробнее: notebook-export --help\n");
    }
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"NoteBook.dat", "in.csv"}));
}

TEST_F(CommandSafety, AReplacedOutputKeepsItsModeAndGroupAndANewOneTakesTheUmask)
{
    writeFile(kBookFileName, entry("Иванов Иван", "123-45-67", 30));
    const gid_t otherGroup = ::getgid() + 4242;
    const bool mayChangeGroup = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::optional<mode_t> existing;  // the output's mode before the export; none: no file
        mode_t umask;
        mode_t expected;
        bool otherGroup = false;  // the output belongs to another group (root only)
    };
    const Case cases[] = {
        {"a private file stays private", 0600, 022, 0600},
        {"a file readable by its group", 0640, 077, 0640},
        {"a file everyone may write", 0666, 022, 0666},
        {"a read-only file", 0400, 022, 0400},
        {"a new file under umask 022", std::nullopt, 022, 0644},
        {"a new file under umask 077", std::nullopt, 077, 0600},
        {"a file of another group keeps it", 0640, 022, 0640, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherGroup && !mayChangeGroup) continue;
        fs::remove("out.vcf");
        if (c.existing) {
            writeFile("out.vcf", "old");
            ASSERT_EQ(::chmod("out.vcf", *c.existing), 0);
            if (c.otherGroup) {
                ASSERT_EQ(::chown("out.vcf", static_cast<uid_t>(-1), otherGroup), 0);
            }
        }
        const CommandResult result = run(EXPORT_COMMAND, {"--output", "out.vcf"}, {.umask = c.umask});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat st {};
        ASSERT_EQ(::stat("out.vcf", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(st.st_gid, c.otherGroup ? otherGroup : ::getgid());
        EXPECT_EQ(readFile("out.vcf").rfind("BEGIN:VCARD\r\n", 0), 0u);
    }

    // A user who may not give the file its group: the new file is in the user's own group,
    // whose members were never the old group's readers, so they get what everyone gets.
    if (!mayChangeGroup) return;
    const uid_t user = 65534;  // nobody, in no group but its own
    const std::string program = copyForAnotherUser(EXPORT_COMMAND, dir_);
    ASSERT_EQ(::chown(".", user, user), 0);
    const std::pair<mode_t, mode_t> modes[] = {{0640, 0600}, {0664, 0644}, {0660, 0600}, {0604, 0604}};
    for (const auto& [existing, expected] : modes) {
        SCOPED_TRACE(existing);
        writeFile("out.vcf", "old");
        ASSERT_EQ(::chown("out.vcf", user, otherGroup), 0);
        ASSERT_EQ(::chmod("out.vcf", existing), 0);
        const CommandResult result = run(program, {"--output", "out.vcf"}, {.user = user});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat st {};
        ASSERT_EQ(::stat("out.vcf", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, expected);
        EXPECT_EQ(st.st_gid, user);
        EXPECT_EQ(readFile("out.vcf").rfind("BEGIN:VCARD\r\n", 0), 0u);
    }
}

TEST_F(CommandSafety, AnOptionErrorNamesTheOptionAtFault)
{
    writeFile("a.vcf", kCard);
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a value given to a switch", IMPORT_COMMAND, {"--skip-invalid=yes", "a.vcf"},
         "у параметра «--skip-invalid» не бывает значения"},
        {"a value given to a switch by its abbreviation", IMPORT_COMMAND, {"--skip=yes", "a.vcf"},
         "у параметра «--skip-invalid» не бывает значения"},
        {"the import's help with a value", IMPORT_COMMAND, {"--help=1"}, "у параметра «--help» не бывает значения"},
        {"the export's help with a value", EXPORT_COMMAND, {"--help=1"}, "у параметра «--help» не бывает значения"},
        {"the export's version with a value", EXPORT_COMMAND, {"--version=2"},
         "у параметра «--version» не бывает значения"},
        {"an unknown letter after a long value, in the export", EXPORT_COMMAND, {"-b", "--weird", "-qs"},
         "неизвестный параметр «-q»"},
        {"an unknown letter after a long value, in the import", IMPORT_COMMAND, {"-b", "--weird", "-qs", "a.vcf"},
         "неизвестный параметр «-q»"},
        {"an unknown letter last in its word", IMPORT_COMMAND, {"-b", "--weird", "-sq", "a.vcf"},
         "неизвестный параметр «-q»"},
        {"an unknown long option after a long value", EXPORT_COMMAND, {"-b", "--weird", "--nope"},
         "неизвестный параметр «--nope»"},
        {"a letter without its value", IMPORT_COMMAND, {"a.vcf", "-sb"}, "у параметра «-b» нет значения"},
        {"a long option without its value", EXPORT_COMMAND, {"-b", "--weird", "--format"},
         "у параметра «--format» нет значения"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = fs::path(c.program).filename().string();
        const CommandResult result = run(c.program, c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, program + ": " + c.message + "\nПодробнее: " + program + " --help\n");
    }
    EXPECT_EQ(folderNames(), std::vector<std::string>{"a.vcf"});
}

} // namespace
