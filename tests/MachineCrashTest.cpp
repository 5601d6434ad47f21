// The seam's machine crash (runtime/SystemCalls.h): what a stop keeps of the writes, cuts
// and names not yet synced, pattern by pattern, on small files built byte by byte. The
// tables of every write path rest on it, so it is checked here against what a disk after a
// power cut may hold.

#include "FaultInChild.h"
#include "TempDir.h"
#include "runtime/SystemCalls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using MachineCrash = InTempDir;

constexpr uint64_t kBlock = 4096;
const std::string kOld = std::string(kBlock, 'a') + std::string(kBlock, 'o') + std::string(kBlock, 'z');

int openFile(const char* name, int flags = O_RDWR)
{
    return sys::open(name, flags | O_CLOEXEC, 0644);
}

void putAt(const char* name, const std::string& bytes, off_t offset, bool synced = false)
{
    const int fd = openFile(name);
    sys::pwriteAll(fd, bytes.data(), bytes.size(), offset);
    if (synced) sys::fdatasync(fd);
    sys::close(fd);
}

void cut(const char* name, off_t length)
{
    const int fd = openFile(name);
    sys::ftruncate(fd, length);
    sys::close(fd);
}

void makeFile(const char* name, const std::string& bytes, bool folderSynced)
{
    const int fd = openFile(name, O_RDWR | O_CREAT | O_EXCL);
    sys::writeAll(fd, bytes.data(), bytes.size());
    sys::fsync(fd);
    sys::close(fd);
    if (folderSynced) sys::syncFolderOf(name);
}

// The machine stops at the first call after the steps: it was armed for a later call
// than the steps make, and calls go on until it comes.
void stopAfter(const std::function<void()>& steps)
{
    steps();
    struct stat st {};
    for (;;) sys::stat(".", &st);
}

using Files = std::vector<std::pair<const char*, std::optional<std::string>>>;

struct Case {
    const char* what;
    uint32_t pattern;
    std::function<void()> steps;
    Files after;  // each name's bytes after the crash; none where no file may be
};

std::string repeated(char c, size_t count) { return std::string(count, c); }

TEST_F(MachineCrash, KeepsOfWhatWasNotSyncedWhatThePatternSays)
{
    const std::string fresh = repeated('n', 3 * kBlock);
    const Case cases[] = {
        {"kept whole, as a killed process leaves it", 0, [&] { putAt("f", fresh, 0); }, {{"f", fresh}}},
        {"lost whole: the blocks go back as last synced", 1, [&] { putAt("f", fresh, 0); }, {{"f", kOld}}},
        {"kept and lost in turn, the last block torn after its first sector", 2, [&] { putAt("f", fresh, 0); },
         {{"f", repeated('n', kBlock) + repeated('o', kBlock) + repeated('n', 512) + repeated('z', kBlock - 512)}}},
        {"lost and kept in turn", 3, [&] { putAt("f", fresh, 0); },
         {{"f", repeated('a', kBlock) + repeated('n', kBlock) + repeated('z', kBlock)}}},
        {"only the blocks touched are at stake", 1, [&] { putAt("f", "xy", kBlock + 10, true); putAt("f", "q", 0); },
         {{"f", kOld.substr(0, kBlock + 10) + "xy" + kOld.substr(kBlock + 12)}}},
        {"a synced write stays in every pattern", 1, [&] { putAt("f", fresh, 0, true); }, {{"f", fresh}}},
        {"a write synced through syncfs stays", 1,
         [&] {
             putAt("f", fresh, 0);
             const int fd = openFile("f");
             sys::syncfs(fd);
             sys::close(fd);
         },
         {{"f", fresh}}},
        {"growth not synced goes with the length", 1, [&] { putAt("f", "tail", 3 * kBlock); }, {{"f", kOld}}},
        {"growth whose length stays but whose block is lost reads as zeros", 2,
         [&] {
             putAt("f", "tail", 3 * kBlock);
             putAt("f", repeated('p', 2 * kBlock), 0);
         },
         {{"f", repeated('p', kBlock + 512) + kOld.substr(kBlock + 512) + std::string(4, '\0')}}},
        {"a cut not synced is undone", 1, [&] { cut("f", 100); }, {{"f", kOld}}},
        {"a cut kept", 0, [&] { cut("f", 100); }, {{"f", kOld.substr(0, 100)}}},
        {"a cut and a write after it, both lost", 1, [&] { cut("f", 100); putAt("f", "new", 100); }, {{"f", kOld}}},
        {"a file made without its folder synced vanishes", 1, [&] { makeFile("g", "made", false); },
         {{"g", std::nullopt}}},
        {"a file made with its folder synced stays", 1, [&] { makeFile("g", "made", true); }, {{"g", "made"}}},
        {"a name made stays where the names are kept", 3, [&] { makeFile("g", "made", false); }, {{"g", "made"}}},
        {"a rename not synced goes back, the old file with its synced bytes", 1,
         [&] {
             makeFile("t", "new file", false);
             sys::rename("t", "f");
         },
         {{"f", kOld}, {"t", std::nullopt}}},
        {"a rename undone, the file made before it kept", 2,
         [&] {
             makeFile("t", "new file", true);
             sys::rename("t", "f");
         },
         {{"f", kOld}, {"t", "new file"}}},
        {"a rename with its folder synced stays", 1,
         [&] {
             makeFile("t", "new file", false);
             sys::rename("t", "f");
             sys::syncFolderOf("f");
         },
         {{"f", "new file"}, {"t", std::nullopt}}},
        {"a removed file comes back", 1, [&] { sys::unlink("f"); }, {{"f", kOld}}},
        {"a removed file comes back as last synced, not as last written", 1,
         [&] {
             putAt("f", "written", 0);
             sys::unlink("f");
         },
         {{"f", kOld}}},
        {"a removal with its folder synced stays", 1,
         [&] {
             sys::unlink("f");
             sys::syncFolderOf("f");
         },
         {{"f", std::nullopt}}},
        {"a folder made without its parent synced vanishes with what is in it", 1,
         [&] {
             sys::mkdir("d", 0777);
             makeFile("d/g", "made", true);
         },
         {{"d/g", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("d");
        for (const char* name : {"g", "t"}) std::filesystem::remove(name);
        writeFile("f", kOld);
        EXPECT_FALSE(runsPastCall(1000, sys::Fault::Crash, [&] { stopAfter(c.steps); }, c.pattern));
        for (const auto& [name, bytes] : c.after) {
            SCOPED_TRACE(name);
            ASSERT_EQ(std::filesystem::exists(name), bytes.has_value());
            if (bytes) {
                EXPECT_TRUE(readFile(name) == *bytes) << readFile(name).size() << " bytes";
            }
        }
    }
}

TEST_F(MachineCrash, NamesStayInTheOrderTheyWereMade)
{
    // A file system's journal keeps a prefix of the name changes: never a later one
    // without the ones before it.
    for (uint32_t pattern = 0; pattern < 40; ++pattern) {
        SCOPED_TRACE("pattern " + std::to_string(pattern));
        for (const char* name : {"g1", "g2", "g3"}) std::filesystem::remove(name);
        EXPECT_FALSE(runsPastCall(1000, sys::Fault::Crash, [] {
            stopAfter([] {
                for (const char* name : {"g1", "g2", "g3"}) makeFile(name, name, false);
            });
        }, pattern));
        const bool g1 = std::filesystem::exists("g1"), g2 = std::filesystem::exists("g2"),
                   g3 = std::filesystem::exists("g3");
        EXPECT_TRUE(g1 || !g2);
        EXPECT_TRUE(g2 || !g3);
        for (const char* name : {"g1", "g2", "g3"})
            if (std::filesystem::exists(name)) {
                EXPECT_EQ(readFile(name), name);
            }
    }
}

TEST_F(MachineCrash, ChancePatternsMixKeptAndLostBlocks)
{
    // Over the seeds, each block of a write is seen both kept and lost, and some last block
    // torn: the chance patterns reach the states the fixed ones do not.
    const std::string fresh = repeated('n', 3 * kBlock);
    bool kept[3] = {}, lost[3] = {}, torn = false;
    for (uint32_t pattern = sys::kFixedCrashPatterns; pattern < sys::kFixedCrashPatterns + 24; ++pattern) {
        writeFile("f", kOld);
        EXPECT_FALSE(runsPastCall(1000, sys::Fault::Crash, [&] { stopAfter([&] { putAt("f", fresh, 0); }); }, pattern));
        const std::string now = readFile("f");
        ASSERT_EQ(now.size(), kOld.size());
        for (int block = 0; block < 3; ++block) {
            const std::string bytes = now.substr(block * kBlock, kBlock);
            kept[block] |= bytes == fresh.substr(block * kBlock, kBlock);
            lost[block] |= bytes == kOld.substr(block * kBlock, kBlock);
            if (block == 2) {
                torn |= bytes != fresh.substr(0, kBlock) && bytes != kOld.substr(2 * kBlock);
            } else {
                EXPECT_TRUE(bytes == fresh.substr(0, kBlock) || bytes == kOld.substr(block * kBlock, kBlock));
            }
        }
    }
    for (int block = 0; block < 3; ++block) EXPECT_TRUE(kept[block] && lost[block]) << "block " << block;
    EXPECT_TRUE(torn);
}

TEST_F(MachineCrash, ACrashDisarmedOrNeverReachedLeavesEveryWrite)
{
    writeFile("f", kOld);
    EXPECT_TRUE(runsPastCall(1000, sys::Fault::Crash, [] { putAt("f", "new", 0); }, 1));
    EXPECT_TRUE(readFile("f") == "new" + kOld.substr(3));
    // Disarmed, the call the crash was armed for comes and goes like any other.
    runsPastCall(2, sys::Fault::Crash, [] {
        sys::injectFault(0, sys::Fault::None);
        putAt("f", "old", 0);
    }, 1);
    EXPECT_TRUE(readFile("f") == "old" + kOld.substr(3));
}

} // namespace
