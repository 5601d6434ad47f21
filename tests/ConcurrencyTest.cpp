// Several processes on one book at once, and writers killed in the middle of adding.

#include "Bytes.h"
#include "TempDir.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Syncing to a disk costs milliseconds per record; memory-backed files keep these tests
// about the locking and the writes, not the disk.
class SharedBook : public InTempDir {
protected:
    void SetUp() override
    {
        if (std::filesystem::is_directory("/dev/shm")) base_ = "/dev/shm";
        InTempDir::SetUp();
    }
};

// Record seq of writer id: name "<id><seq>", phone "<id>-<seq>", age seq.
NoteRecord writerRecord(char id, int seq)
{
    const std::string n = std::to_string(seq);
    return makeRecord(std::string(1, id) + n, std::string(1, id) + "-" + n, seq);
}

// The writer and number of a record that is exactly as some writer wrote it; id 0 otherwise.
std::pair<char, int> whoWrote(const NoteRecord& r)
{
    const std::string_view fio = fieldText(r.fio);
    if (fio.empty()) return {0, 0};
    const NoteRecord expected = writerRecord(fio[0], r.vozr);
    if (std::memcmp(&expected, &r, sizeof r) != 0) return {0, 0};
    return {fio[0], r.vozr};
}

pid_t spawn(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int exitCode(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(SharedBook, AnAdditionWaitsWhileAnotherHoldsTheLock)
{
    const std::string one = recordBytes("one", "1", 1);
    writeFile(kBookFileName, one);
    const int held = ::open(kBookFileName, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t writer = spawn([held] {
        ::close(held);  // the lock belongs to the test, not to this copy of its descriptor
        try {
            appendRecord(makeRecord("two", "2", 2));
        } catch (...) {
            return 1;
        }
        return 0;
    });
    // Without the lock the child would have written long before this.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(readFile(kBookFileName), one);
    ::close(held);
    EXPECT_EQ(exitCode(writer), 0);
    EXPECT_EQ(readFile(kBookFileName), one + recordBytes("two", "2", 2));
}

TEST_F(SharedBook, TwoWritersAndAReaderAtOnceLoseAndTearNothing)
{
    constexpr int kEach = 5000;
    // Each writer says on its stderr, kept in a file, how many it added and why it
    // stopped short. On a loaded machine the other two may hold the lock through a whole
    // kBookLockTimeout; giving up then is the addition's promise, but only with that
    // reason and with every record added before it kept.
    auto writer = [](char id) {
        return [id] {
            const std::string err = std::string("writer-") + id + ".err";
            if (!std::freopen(err.c_str(), "w", stderr)) return 4;
            int seq = 0;
            try {
                for (; seq < kEach; ++seq) appendRecord(writerRecord(id, seq));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%d\n%s\n", seq, e.what());
                std::fflush(stderr);  // the child ends with _exit, which flushes nothing
                return 1;
            }
            return 0;
        };
    };
    const pid_t a = spawn(writer('A'));
    const pid_t b = spawn(writer('B'));
    // The reader reads the book again and again until both writers are gone, and once
    // more after that.
    const pid_t reader = spawn([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        try {
            for (;;) {
                const bool last = std::filesystem::exists("writers-done");
                bool torn = false;
                forEachRecord([&](const NoteRecord& r) { torn = torn || whoWrote(r).first == 0; });
                if (torn) return 2;
                if (last) return 0;
                if (std::chrono::steady_clock::now() > deadline) return 3;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "reader: %s\n", e.what());
            return 4;
        }
    });
    const int codes[2] = {exitCode(a), exitCode(b)};
    writeFile("writers-done", "");
    EXPECT_EQ(exitCode(reader), 0) << "2: the reader saw a torn record; 3: the writers never ended";

    int added[2] = {kEach, kEach};
    for (int w = 0; w < 2; ++w) {
        const std::string err = readFile(std::string("writer-") + char('A' + w) + ".err");
        SCOPED_TRACE(err);
        if (codes[w] == 1) {
            added[w] = std::stoi(err);
            EXPECT_EQ(err.substr(err.find('\n') + 1), "Файл NoteBook.dat занят другой программой\n");
        } else {
            EXPECT_EQ(codes[w], 0);
            EXPECT_EQ(err, "");
        }
        if (added[w] < kEach) std::printf("writer %c gave up the lock after %d records\n", 'A' + w, added[w]);
    }
    EXPECT_EQ(std::filesystem::file_size(kBookFileName), uint64_t(added[0] + added[1]) * kRecordSize);
    int next[2] = {0, 0};
    forEachRecord([&](const NoteRecord& r) {
        const auto [id, seq] = whoWrote(r);
        ASSERT_TRUE(id == 'A' || id == 'B');
        // Each writer's records are all there, once each, in the order it added them.
        ASSERT_EQ(seq, next[id - 'A']++);
    });
    EXPECT_EQ(next[0], added[0]);
    EXPECT_EQ(next[1], added[1]);
}

TEST_F(SharedBook, AWriterKilledAtAnyMomentLeavesOnlyWholeRecords)
{
    std::mt19937 random(20261215);
    int torn = 0;
    int written = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t writer = spawn([round]() -> int {
            for (int seq = 0;; ++seq) appendRecord(writerRecord(static_cast<char>('a' + round % 26), seq));
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(writer, SIGKILL);
        ASSERT_EQ(exitCode(writer), 128 + SIGKILL);

        size_t records = 0;
        forEachRecord([&](const NoteRecord& r) {
            ASSERT_NE(whoWrote(r).first, 0) << "record " << records << " after round " << round;
            ++records;
        });
        const auto size = std::filesystem::exists(kBookFileName) ? std::filesystem::file_size(kBookFileName) : 0;  // none when killed at once
        // The kernel may stop a write that crosses a page boundary when the kill comes
        // mid-copy; what it leaves is a part of one record, which readers skip and the
        // next addition cuts off.
        if (size % kRecordSize != 0) ++torn;
        ASSERT_LT(size - records * kRecordSize, kRecordSize);
        written = static_cast<int>(records);
    }
    appendRecord(writerRecord('z', 0));
    EXPECT_EQ(std::filesystem::file_size(kBookFileName) % kRecordSize, 0u);
    size_t records = 0;
    forEachRecord([&](const NoteRecord& r) {
        EXPECT_NE(whoWrote(r).first, 0);
        ++records;
    });
    EXPECT_EQ(records, static_cast<size_t>(written) + 1);
    std::printf("%d of 200 kills left a partial record, cut by the next addition\n", torn);
}

} // namespace
