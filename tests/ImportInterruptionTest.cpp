// One import is one step: a large import killed, interrupted or hung up at any point
// leaves the book, as the next command sees it, byte for byte as before the import.

#include "Bytes.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using ImportInterruption = InTempDir;

constexpr char kBook[] = "book.dat";
constexpr char kJournal[] = "book.dat-journal";

// A CSV of a million entries, and a book of three entries and a torn tail to add them to.
void writeFixtures()
{
    std::string csv = "ФИО,Телефон,Возраст\n";
    csv.reserve(30'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        csv += "Person " + std::to_string(i) + "," + std::to_string(1000000 + i) + "," + std::to_string(i % 100) + "\n";
    std::ofstream("million.csv", std::ios::binary) << csv;
}

const std::string kBefore = recordBytes("one", "1", 1) + recordBytes("two", "2", 2) +
                            recordBytes("three", "3", 3) + std::string("torn tail!", 10);

pid_t startImport(const char* input = "million.csv")
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int err = ::open(".import-stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, 0), ::dup2(null, 1), ::dup2(err, 2);
        ::execl(IMPORT_COMMAND, IMPORT_COMMAND, "--book", kBook, input, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// Waits for the import's journal to appear (its append begins); false when the import
// ended first or a minute went by.
bool waitForJournal(pid_t child)
{
    for (int i = 0; i < 60'000; ++i) {
        if (std::filesystem::exists(kJournal)) return true;
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            ::kill(child, SIGKILL);  // cannot be: reaped already; keeps the shape simple
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// How the import ended: its exit status, or kKilledBy plus the signal that ended it.
constexpr int kKilledBy = 1000;

int finish(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : kKilledBy + WTERMSIG(status);
}

TEST_F(ImportInterruption, AKilledImportLeavesTheBookAsBeforeForTheNextCommand)
{
    writeFixtures();
    const std::string after = kBefore.substr(0, 240) + [] {
        std::string bytes;
        for (int i = 0; i < 1'000'000; ++i)
            bytes += recordBytes("Person " + std::to_string(i), std::to_string(1000000 + i), i % 100);
        return bytes;
    }();
    int killedMidAppend = 0;
    // Kill points: while the files are read, then at times from the append's start.
    const struct {
        bool fromAppend;
        std::chrono::milliseconds delay;
    } points[] = {{false, 20ms}, {false, 200ms}, {true, 0ms}, {true, 1ms}, {true, 3ms}, {true, 10ms},
                  {true, 30ms},  {true, 60ms},   {true, 100ms}, {true, 200ms}, {true, 400ms}};
    for (const auto& point : points) {
        SCOPED_TRACE(std::string(point.fromAppend ? "after the append began " : "from the start ") +
                     std::to_string(point.delay.count()) + " ms");
        writeFile(kBook, kBefore);
        const pid_t child = startImport();
        if (point.fromAppend && !waitForJournal(child)) {
            ADD_FAILURE() << "the import never began its append";
            continue;
        }
        std::this_thread::sleep_for(point.delay);
        const bool journalAtKill = std::filesystem::exists(kJournal);
        ::kill(child, SIGKILL);
        const int status = finish(child);
        // The next command, an export, opens the book first.
        const CommandResult next = runCommand(EXPORT_COMMAND, {"--book", kBook, "--format", "csv", "-o", "out.csv"});
        ASSERT_EQ(next.exitCode, 0) << next.err;
        const std::string book = readFile(kBook);
        if (status == 0 || book.size() == after.size()) {
            // The import committed before the kill: all of it is there.
            EXPECT_EQ(book, after);
            continue;
        }
        ASSERT_EQ(status, kKilledBy + SIGKILL);
        ASSERT_EQ(book.size(), kBefore.size()) << "neither as before nor as after";
        EXPECT_EQ(book, kBefore);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
        EXPECT_EQ(readFile("out.csv"), "\xEF\xBB\xBFФИО,Телефон,Возраст\r\none,1,1\r\ntwo,2,2\r\nthree,3,3\r\n");
        killedMidAppend += journalAtKill;
    }
    std::printf("%d kills came while the append was under way\n", killedMidAppend);
    EXPECT_GE(killedMidAppend, 3);
    // And the import, run again, adds them all once.
    writeFile(kBook, kBefore);
    EXPECT_EQ(finish(startImport()), 0);
    EXPECT_EQ(readFile(kBook), after);
}

// Starts an import reading from a pipe that is held open: the reading cannot end before
// the pipe is closed. Returns once the import has taken in more than a pipe's buffer,
// so it is past its start-up and in the middle of its reading.
pid_t startImportReadingAPipe(int& writer)
{
    const char* const pipe = "reading.csv";
    std::filesystem::remove(pipe);
    if (::mkfifo(pipe, 0600) != 0) return -1;
    ::signal(SIGPIPE, SIG_IGN);  // an import that ends early fails the writes, not the test
    const pid_t child = startImport(pipe);
    // Until the import opens its end, a writer cannot open; a minute at most.
    for (int i = 0; i < 60'000 && writer < 0; ++i) {
        writer = ::open(pipe, O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(1ms);
    }
    if (writer >= 0) ::fcntl(writer, F_SETFL, 0);
    std::string lines = "ФИО,Телефон,Возраст\n";
    for (int i = 0; lines.size() < 1'000'000; ++i)
        lines += "Person " + std::to_string(i) + "," + std::to_string(1000000 + i) + ",30\n";
    // A blocking write of more than the pipe holds returns only after the import has read.
    for (std::size_t done = 0; writer >= 0 && done < lines.size();) {
        const ssize_t n = ::write(writer, lines.data() + done, lines.size() - done);
        if (n <= 0) return child;
        done += static_cast<std::size_t>(n);
    }
    return child;
}

TEST_F(ImportInterruption, AnInterruptedImportUndoesItselfAndSaysSo)
{
    writeFixtures();
    const struct {
        int signal;
        const char* name;
        bool duringAppend;
    } cases[] = {{SIGINT, "SIGINT", true}, {SIGTERM, "SIGTERM", true}, {SIGHUP, "SIGHUP", true},
                 {SIGINT, "SIGINT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.duringAppend ? " during the append" : " while reading"));
        writeFile(kBook, kBefore);
        int writer = -1;
        const pid_t child = c.duringAppend ? startImport() : startImportReadingAPipe(writer);
        ASSERT_GT(child, 0);
        if (c.duringAppend)
            ASSERT_TRUE(waitForJournal(child));
        else
            ASSERT_GE(writer, 0) << "the import never opened its input";
        ::kill(child, c.signal);
        const int status = finish(child);
        if (writer >= 0) ::close(writer);
        if (status == 0) {
            ADD_FAILURE() << "the import finished before the signal";
            continue;
        }
        EXPECT_EQ(status, 128 + c.signal);
        // At once, before any other command opens it.
        EXPECT_EQ(readFile(kBook), kBefore);
        EXPECT_FALSE(std::filesystem::exists(kJournal));
        EXPECT_EQ(readFile(".import-stderr"),
                  std::string("notebook-import: прервано (") + c.name + "); книжка не изменена\n");
    }
}

} // namespace
