/*
 * Runs the book's reading and appending against real files in a temporary folder and compares the
 * results, mostly byte for byte. A case puts a book in place, acts through forEachRecord,
 * appendRecord or appendRecords, and then looks at the file itself with readFile. File size
 * limits, a change of user and calls that might hang are tried in child processes, which answer by
 * exit code or through a pipe, so the test process keeps its own state. Errors of the book are
 * expected as EInOutError and checked by their message.
 */
#include "Bytes.h"
#include "LockHolder.h"
#include "TempDir.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <sys/file.h>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using BookFile = InTempDir;

// Keeps the raw bytes of a record, not its fields, so comparisons also cover what lies after a
// field's terminating zero.
std::vector<std::string> readBook()
{
    std::vector<std::string> records;
    forEachRecord([&](const NoteRecord& r) {
        records.emplace_back(reinterpret_cast<const char*>(&r), sizeof r);
    });
    return records;
}

// The directory iterator has a descriptor of its own open while it walks. It adds the same to
// every count, so only the difference between two counts means something.
size_t openDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(BookFile, FirstAdditionCreatesTheFileWithExactlyOneRecord)
{
    appendRecord(makeRecord("\xC8\xE2\xE0\xED\xEE\xE2", "123-45-67", 30));
    EXPECT_EQ(readFile(kBookFileName), recordBytes("\xC8\xE2\xE0\xED\xEE\xE2", "123-45-67", 30));
}

TEST_F(BookFile, AdditionsAppearInOrderAndReadBackByteForByte)
{
    // 59 and 15 characters are the longest texts that leave room for a terminating zero in the
    // 60-byte and 16-byte fields. The ages cover a negative number, the largest 32-bit one and
    // zero.
    const std::string expected[] = {recordBytes(std::string(59, 'a'), "", -1),
                                    recordBytes("", std::string(15, '5'), 2147483647),
                                    recordBytes("c", "3", 0)};
    appendRecord(makeRecord(std::string(59, 'a'), "", -1));
    appendRecord(makeRecord("", std::string(15, '5'), 2147483647));
    appendRecord(makeRecord("c", "3", 0));
    EXPECT_EQ(readFile(kBookFileName), expected[0] + expected[1] + expected[2]);
    EXPECT_EQ(readBook(), std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST_F(BookFile, ReadingYieldsOnlyCompleteRecordsAndChangesNothing)
{
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2);
    // 79 bytes are one short of a record, so nothing is yielded. 170 bytes are two records of 80
    // and 10 left over, so the visitor runs twice.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {std::string(79, 'x'), {}},
        {one, {one}},
        {one + two + std::string(10, 'z'), {one, two}},  // 170 bytes
    };
    for (const auto& [file, records] : cases) {
        writeFile(kBookFileName, file);
        EXPECT_EQ(readBook(), records) << file.size() << " bytes";
        EXPECT_EQ(readFile(kBookFileName), file);
    }
}

TEST_F(BookFile, AMissingBookReadsAsEmptyAndIsNotCreated)
{
    EXPECT_TRUE(readBook().empty());
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
}

// What reading the book throws; "" when it reads without an error.
std::string readingError()
{
    try {
        readBook();
    } catch (const EInOutError& e) {
        return e.Message;
    }
    return "";
}

TEST_F(BookFile, ABookThatExistsButCannotBeReadIsReportedNotShownAsEmpty)
{
    // These names do not simply fail to open. A folder opens for reading and gives EISDIR only
    // when read, a plain open of a FIFO waits for a writer, and /dev/zero would deliver bytes
    // without end.
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"a folder of that name", [] { std::filesystem::create_directory(kBookFileName); },
         std::strerror(EISDIR)},
        {"a FIFO of that name, with no writer", [] { ::mkfifo(kBookFileName, 0600); },
         "это не обычный файл"},
        {"a device of that name", [] { std::filesystem::create_symlink("/dev/zero", kBookFileName); },
         "это не обычный файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kBookFileName);
        c.make();
        // A FIFO once hung the reading: a child that still hangs is stopped by the alarm.
        EXPECT_EXIT(
            {
                ::alarm(5);
                ::_exit(readingError() == "Не удалось прочитать файл NoteBook.dat: " + c.reason ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(readingError(), "Не удалось прочитать файл NoteBook.dat: " + c.reason);
    }
}

TEST_F(BookFile, ABookWhoseWorkingFolderWasRemovedIsReported)
{
    const std::filesystem::path folder = dir_ / "gone";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    // Linux lets an empty folder be removed while a process stands in it. Relative names then fail
    // with ENOENT, just as for a missing book, which must still read as empty; the two have to be
    // told apart.
    std::filesystem::remove(folder);
    EXPECT_EQ(readingError(), "Не удалось прочитать файл NoteBook.dat: рабочая папка удалена");
}

TEST_F(BookFile, ABookWithoutReadPermissionIsReported)
{
    // The folder is opened to everyone so that the book's own mode 0 is what refuses. The group is
    // changed before the user, because setgid is refused once root is given up. Exit code 2 means
    // the change of user failed, 1 a wrong message.
    writeFile(kBookFileName, recordBytes("one", "1", 1));
    ::chmod(kBookFileName, 0);
    ::chmod(".", 0777);
    // Root reads whatever the mode says, so the reader runs as nobody.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            ::_exit(readingError() == std::string("Не удалось прочитать файл NoteBook.dat: ") +
                                          std::strerror(EACCES)
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BookFile, ReadsManyRecordsAcrossItsBlocks)
{
    std::string file;
    for (int i = 0; i < 10000; ++i) file += recordBytes(std::to_string(i), "", i);
    writeFile(kBookFileName, file + "tail");
    int expected = 0;
    forEachRecord([&](const NoteRecord& r) {
        // ASSERT_EQ leaves only the visitor, not the test. After a mismatch expected stops
        // growing, so the final count is wrong too.
        ASSERT_EQ(r.vozr, expected);
        ASSERT_EQ(fieldText(r.fio), std::to_string(expected));
        ++expected;
    });
    EXPECT_EQ(expected, 10000);
}

TEST_F(BookFile, AnErrorFromTheVisitorStopsTheReadingAndClosesTheFile)
{
    for (int i = 0; i < 3; ++i) appendRecord(makeRecord("x", "", i));
    // Counted after the additions, so that only the interrupted reading can make a difference.
    const size_t before = openDescriptors();
    int visited = 0;
    EXPECT_THROW(forEachRecord([&](const NoteRecord&) {
                     if (++visited == 2) throw EConvertError("stop");
                 }),
                 EConvertError);
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(BookFile, AdditionCutsAnIncompleteTailSoTheNewRecordStartsOnABoundary)
{
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2);
    // The new record has to begin at 160, over the ten bytes left there, and end at 240. Starting
    // at 170 would put it off the 80-byte grid on which records are read.
    writeFile(kBookFileName, one + two + std::string(10, 'z'));
    appendRecord(makeRecord("three", "3", 3));
    EXPECT_EQ(readFile(kBookFileName), one + two + recordBytes("three", "3", 3));
}

TEST_F(BookFile, AdditionThatCannotOpenTheBookSaysSo)
{
    std::filesystem::create_directory(kBookFileName);
    try {
        appendRecord(makeRecord("x", "", 1));
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message.find("NoteBook.dat"), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find(std::strerror(EISDIR)), std::string::npos) << e.Message;
    }
}

// Runs appendRecord in a child process whose files may not grow past sizeLimit bytes,
// as a full disk would stop them. Returns the error the child reported ("" for none).
std::string appendUnderSizeLimit(rlim_t sizeLimit)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // By default SIGXFSZ kills the process that writes beyond the limit. Ignored, it lets
        // write fail with EFBIG, which the addition can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process, hence the child. It applies to regular files and
        // not to pipes, so the message gets through even with a limit of 0.
        const rlimit limit{sizeLimit, sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string message;
        try {
            appendRecord(makeRecord("new", "9", 9));
        } catch (const EInOutError& e) {
            message = e.Message;
        }
        ssize_t ignored = ::write(pipeFds[1], message.data(), message.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    // read returns 0 only once no write end is open, which is why the parent closes its own copy
    // first.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return message;
}

TEST_F(BookFile, AFailedWriteLeavesTheBookAsItWasAndIsReported)
{
    const std::string one = recordBytes("one", "1", 1), two = recordBytes("two", "2", 2);
    // The book has 160 bytes and the record 80. Under 200 the system takes 40 bytes and refuses
    // only the next write, under 161 it takes one, under 160 none. What was taken has to be cut
    // off again.
    const std::pair<rlim_t, const char*> limits[] = {
        {200, "room for half a record: a short write"},
        {160, "no room at all"},
        {161, "room for one byte"},
    };
    for (const auto& [limit, what] : limits) {
        SCOPED_TRACE(what);
        writeFile(kBookFileName, one + two);
        const std::string error = appendUnderSizeLimit(limit);
        EXPECT_NE(error.find("NoteBook.dat"), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        EXPECT_EQ(readFile(kBookFileName), one + two);
    }
}

TEST_F(BookFile, AddingNothingTouchesNothing)
{
    appendRecords({});
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
    // Four bytes are an incomplete record, which an addition with something to add would cut. An
    // empty list must leave even these.
    writeFile(kBookFileName, "torn");
    appendRecords({});
    EXPECT_EQ(readFile(kBookFileName), "torn");
}

TEST_F(BookFile, AFailedFirstAdditionLeavesNoEmptyBookBehind)
{
    // Under a limit of 0 no regular file can take a byte, so the book that the addition created
    // has to go again.
    const std::string error = appendUnderSizeLimit(0);
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));

    // An empty book that was there before is not this addition's to remove.
    writeFile(kBookFileName, "");
    EXPECT_NE(appendUnderSizeLimit(0), "");
    EXPECT_TRUE(std::filesystem::exists(kBookFileName));
}

TEST_F(BookFile, AdditionRefusesABookThatIsNotARegularFileWithoutWaiting)
{
    // A failed open is not enough to tell these. Opened for writing without blocking, a FIFO fails
    // when nobody reads it but opens when somebody does, and /dev/null opens and swallows the
    // record.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO with no reader", [] { ::mkfifo(kBookFileName, 0600); }},
        {"a FIFO with a reader", [] {
             ::mkfifo(kBookFileName, 0600);
             ::open(kBookFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // left open on purpose
         }},
        {"a device", [] { std::filesystem::create_symlink("/dev/null", kBookFileName); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kBookFileName);
        c.make();
        // Exit code 1 means another message, 2 an addition that reported success. A hang ends by
        // SIGALRM, which is no exit and fails the expectation.
        EXPECT_EXIT(
            {
                ::alarm(5);  // a FIFO once made the addition wait for ever
                try {
                    appendRecord(makeRecord("x", "", 1));
                } catch (const EInOutError& e) {
                    ::_exit(e.Message == "Не удалось открыть для записи файл NoteBook.dat: это не обычный файл" ? 0 : 1);
                }
                ::_exit(2);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(BookFile, AdditionWaitsForAShortLockAndGivesUpOnALongOne)
{
    using namespace std::chrono;
    const std::string one = recordBytes("one", "1", 1);
    writeFile(kBookFileName, one);
    {
        // Held for a second, the lock is taken at the first try and free before the addition gives
        // up. The callback runs once for the whole wait, not once per try.
        LockHolder holder(milliseconds(1000));
        ASSERT_TRUE(holder.locked());
        int waits = 0;
        appendRecord(makeRecord("two", "2", 2), [&] { ++waits; });
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(readFile(kBookFileName), one + recordBytes("two", "2", 2));
    }
    {
        LockHolder holder(seconds(30));
        ASSERT_TRUE(holder.locked());
        int waits = 0;
        const auto start = steady_clock::now();
        try {
            appendRecord(makeRecord("three", "3", 3), [&] { ++waits; });
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message, "Файл NoteBook.dat занят другой программой");
        }
        EXPECT_LT(steady_clock::now() - start, seconds(10));  // gave up, did not wait out the holder
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(readFile(kBookFileName), one + recordBytes("two", "2", 2));
    }
    int waits = 0;
    appendRecord(makeRecord("four", "4", 4), [&] { ++waits; });  // free: no wait at all
    EXPECT_EQ(waits, 0);
}

TEST_F(BookFile, AWriteThatFitsIsNotReportedAsAFailure)
{
    // 80 bytes there and 80 added make exactly 160. The limit is the largest size allowed, so the
    // last byte still fits.
    writeFile(kBookFileName, recordBytes("one", "1", 1));
    EXPECT_EQ(appendUnderSizeLimit(160), "");
    EXPECT_EQ(readFile(kBookFileName), recordBytes("one", "1", 1) + recordBytes("new", "9", 9));
}

} // namespace
