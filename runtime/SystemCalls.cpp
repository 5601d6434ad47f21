#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace sys {
namespace {

uint64_t callCount = 0;
uint64_t faultAt = 0;  // the call number that misbehaves; 0: none
Fault faultKind = Fault::None;
int faultError = EIO;

// What the machine's stop needs, noted only while one is armed (SystemCalls.h).
namespace crash {

constexpr uint64_t kBlock = 4096, kSector = 512;

struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

// A file written or cut since its last sync.
struct Unsynced {
    // Opened anew, not duplicated: a duplicate would share the program's lock on the file.
    int fd = -1;
    uint64_t syncedLength = 0;
    std::map<uint64_t, std::string> oldBlocks;  // block number: its bytes at the last sync, zeros past the end
};

struct NameChange {
    enum Kind { Created, Renamed, Removed } kind = Created;
    FileKey folder;    // whose sync makes it durable
    FileKey toFolder;  // a rename's target folder
    std::string path;  // the name made, renamed to or removed
    std::string from;  // a rename's old name
    bool isFolder = false;
    bool tookFile = false;  // a rename over a file, or a removal: that file, as last synced
    std::string content;
    mode_t mode = 0;
};

struct Model {
    uint32_t pattern = 0;
    std::map<FileKey, Unsynced> files;
    std::vector<NameChange> names;
    FileKey lastFile;
    uint64_t lastBlock = 0;
    bool written = false;
};

Model* armed = nullptr;

FileKey keyOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

std::string folderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    return slash == path ? "/" : std::string(path, slash);
}

FileKey folderKeyOf(const char* path)
{
    struct stat st {};
    ::stat(folderOf(path).c_str(), &st);
    return keyOf(st);
}

void readFully(int fd, char* bytes, uint64_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n <= 0) return;
        bytes += n, offset += static_cast<uint64_t>(n), size -= static_cast<uint64_t>(n);
    }
}

void writeFully(int fd, const char* bytes, uint64_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (n <= 0) return;
        bytes += n, offset += static_cast<uint64_t>(n), size -= static_cast<uint64_t>(n);
    }
}

// The regular file open as fd, noted as written from now on; null for anything else.
Unsynced* track(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto [at, added] = armed->files.try_emplace(keyOf(st));
    if (added) {
        at->second.syncedLength = static_cast<uint64_t>(st.st_size);
        at->second.fd = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    }
    return &at->second;
}

// Keeps the bytes at the last sync of every block of [from, to) not kept yet.
void keepOldBlocks(Unsynced& file, uint64_t from, uint64_t to)
{
    for (uint64_t block = from / kBlock; block * kBlock < to; ++block) {
        auto [at, added] = file.oldBlocks.try_emplace(block);
        if (!added) continue;
        at->second.assign(kBlock, '\0');
        const uint64_t start = block * kBlock;
        if (start < file.syncedLength) readFully(file.fd, at->second.data(), std::min(kBlock, file.syncedLength - start), start);
    }
}

void beforeWrite(int fd, uint64_t offset, uint64_t size)
{
    if (size == 0) return;
    Unsynced* file = track(fd);
    if (!file) return;
    keepOldBlocks(*file, offset, offset + size);
    struct stat st {};
    ::fstat(fd, &st);
    armed->lastFile = keyOf(st);
    armed->lastBlock = (offset + size - 1) / kBlock;
    armed->written = true;
}

void beforeWriteAtOffset(int fd, uint64_t size)
{
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat st {};
    const off_t at = flags >= 0 && (flags & O_APPEND) && ::fstat(fd, &st) == 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) beforeWrite(fd, static_cast<uint64_t>(at), size);
}

void beforeTruncate(int fd, uint64_t length)
{
    Unsynced* file = track(fd);
    struct stat st {};
    if (!file || ::fstat(fd, &st) != 0) return;
    const uint64_t now = static_cast<uint64_t>(st.st_size);
    keepOldBlocks(*file, std::min(now, length), std::max(now, length));
}

void forget(std::map<FileKey, Unsynced>::iterator at)
{
    if (at->second.fd >= 0) ::close(at->second.fd);
    armed->files.erase(at);
}

void afterSync(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const FileKey key = keyOf(st);
    if (S_ISDIR(st.st_mode)) {
        std::erase_if(armed->names, [&](const NameChange& change) { return change.folder == key || change.toFolder == key; });
    } else if (const auto at = armed->files.find(key); at != armed->files.end()) {
        forget(at);
    }
}

void afterSyncfs(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    for (auto at = armed->files.begin(); at != armed->files.end();) {
        const auto next = std::next(at);
        if (at->first.device == st.st_dev) forget(at);
        at = next;
    }
    std::erase_if(armed->names, [&](const NameChange& change) { return change.folder.device == st.st_dev; });
}

// The file at the name as its last sync left it, into change; false when it is no file.
bool takeDurable(const char* path, NameChange& change)
{
    struct stat st {};
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    change.content.assign(static_cast<size_t>(st.st_size), '\0');
    readFully(fd, change.content.data(), change.content.size(), 0);
    ::close(fd);
    if (const auto at = armed->files.find(keyOf(st)); at != armed->files.end()) {
        for (const auto& [block, bytes] : at->second.oldBlocks) {
            const uint64_t start = block * kBlock;
            if (change.content.size() < start + kBlock) change.content.resize(start + kBlock, '\0');
            change.content.replace(start, kBlock, bytes);
        }
        change.content.resize(at->second.syncedLength, '\0');
    }
    change.tookFile = true;
    change.mode = st.st_mode & 07777;
    return true;
}

void noteCreated(const char* path, bool isFolder)
{
    NameChange change;
    change.kind = NameChange::Created;
    change.folder = change.toFolder = folderKeyOf(path);
    change.path = path;
    change.isFolder = isFolder;
    armed->names.push_back(std::move(change));
}

void putBack(const NameChange& change)
{
    const int fd = ::open(change.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, change.mode);
    if (fd < 0) return;
    writeFully(fd, change.content.data(), change.content.size(), 0);
    ::fchmod(fd, change.mode);
    ::close(fd);
}

void undo(const NameChange& change)
{
    switch (change.kind) {
    case NameChange::Created:
        if (change.isFolder) {
            std::error_code ignored;
            std::filesystem::remove_all(change.path, ignored);
        } else {
            ::unlink(change.path.c_str());
        }
        break;
    case NameChange::Renamed:
        ::rename(change.path.c_str(), change.from.c_str());
        if (change.tookFile) putBack(change);
        break;
    case NameChange::Removed:
        putBack(change);
        break;
    }
}

// The pattern's choices, in the order the crash asks for them.
class Choices {
public:
    explicit Choices(uint32_t pattern) : pattern_(pattern), state_(0x9e3779b97f4a7c15ull * (pattern + 1)) {}
    bool keepsBlock()
    {
        const bool turn = (turns_++ % 2 == 0);
        switch (pattern_) {
        case 0: return true;
        case 1: return false;
        case 2: return turn;
        case 3: return !turn;
        default: return draw() % 2 == 0;
        }
    }
    // How many sectors of the last block written reach the disk; 0 for a whole block.
    uint64_t tornSectors()
    {
        if (pattern_ == 2) return 1;
        if (pattern_ < kFixedCrashPatterns || draw() % 2 == 0) return 0;
        return 1 + draw() % (kBlock / kSector - 1);
    }
    bool keepsLength() { return pattern_ == 0 || pattern_ == 2 || (pattern_ >= kFixedCrashPatterns && draw() % 2 == 0); }
    size_t namesKept(size_t count)
    {
        if (pattern_ == 0 || pattern_ == 3) return count;
        if (pattern_ < kFixedCrashPatterns) return 0;
        return static_cast<size_t>(draw() % (count + 1));
    }

private:
    uint64_t draw()  // xorshift64*
    {
        state_ ^= state_ >> 12, state_ ^= state_ << 25, state_ ^= state_ >> 27;
        return state_ * 0x2545f4914f6cdd1dull;
    }
    uint32_t pattern_;
    uint64_t state_;
    uint64_t turns_ = 0;
};

[[noreturn]] void stopTheMachine()
{
    Choices choices(armed->pattern);
    for (auto& [key, file] : armed->files) {
        if (file.fd < 0) continue;
        struct stat st {};
        ::fstat(file.fd, &st);
        for (const auto& [block, old] : file.oldBlocks) {
            const uint64_t start = block * kBlock;
            const uint64_t torn = armed->written && key == armed->lastFile && block == armed->lastBlock
                                      ? choices.tornSectors() * kSector
                                      : 0;
            if (torn > 0)
                writeFully(file.fd, old.data() + torn, kBlock - torn, start + torn);
            else if (!choices.keepsBlock())
                writeFully(file.fd, old.data(), kBlock, start);
        }
        const off_t length = choices.keepsLength() ? st.st_size : static_cast<off_t>(file.syncedLength);
        if (::ftruncate(file.fd, length) != 0) continue;  // nothing more to put back
    }
    const size_t kept = choices.namesKept(armed->names.size());
    for (size_t i = armed->names.size(); i > kept; --i) undo(armed->names[i - 1]);
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

void disarm()
{
    if (!armed) return;
    for (auto& [key, file] : armed->files)
        if (file.fd >= 0) ::close(file.fd);
    delete armed;
    armed = nullptr;
}

} // namespace crash

// Counts the call and says whether it must fail; kills the process, or stops the
// machine, when so told.
bool faulted()
{
    ++callCount;
    if (faultAt == 0 || callCount != faultAt) return false;
    if (faultKind == Fault::Kill) ::kill(::getpid(), SIGKILL);
    if (faultKind == Fault::Crash && crash::armed) crash::stopTheMachine();
    errno = faultError;
    return true;
}

// Repeats inside one counted call, so interruptions by signals don't shift the number at which a
// fault strikes.
template <class Call>
auto retried(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

} // namespace

int open(const char* path, int flags, mode_t mode)
{
    if (faulted()) return -1;
    struct stat st {};
    const bool creating = crash::armed && (flags & O_CREAT) && ::lstat(path, &st) != 0;
    const int fd = retried([&] { return ::open(path, flags, mode); });
    if (creating && fd >= 0) crash::noteCreated(path, false);
    return fd;
}

int close(int fd)
{
    if (faulted()) {
        ::close(fd);  // a failed close still releases the descriptor
        return -1;
    }
    // After EINTR the descriptor is already gone on Linux: never close it twice.
    return ::close(fd);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (faulted()) return -1;
    return retried([&] { return ::read(fd, buffer, size); });
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (faulted()) return -1;
    return retried([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (faulted()) return -1;
    if (crash::armed) crash::beforeWriteAtOffset(fd, size);
    return retried([&] { return ::write(fd, data, size); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    if (faulted()) return -1;
    if (crash::armed && offset >= 0) crash::beforeWrite(fd, static_cast<uint64_t>(offset), size);
    return retried([&] { return ::pwrite(fd, data, size, offset); });
}

int fstat(int fd, struct stat* st)
{
    if (faulted()) return -1;
    return ::fstat(fd, st);
}

int stat(const char* path, struct stat* st)
{
    if (faulted()) return -1;
    return ::stat(path, st);
}

int fsync(int fd)
{
    if (faulted()) return -1;
    const int result = retried([&] { return ::fsync(fd); });
    if (crash::armed && result == 0) crash::afterSync(fd);
    return result;
}

int fdatasync(int fd)
{
    if (faulted()) return -1;
    const int result = retried([&] { return ::fdatasync(fd); });
    if (crash::armed && result == 0) crash::afterSync(fd);
    return result;
}

int ftruncate(int fd, off_t length)
{
    if (faulted()) return -1;
    if (crash::armed && length >= 0) crash::beforeTruncate(fd, static_cast<uint64_t>(length));
    return retried([&] { return ::ftruncate(fd, length); });
}

int rename(const char* from, const char* to)
{
    if (faulted()) return -1;
    if (!crash::armed) return ::rename(from, to);
    crash::NameChange change;
    change.kind = crash::NameChange::Renamed;
    change.folder = crash::folderKeyOf(from);
    change.toFolder = crash::folderKeyOf(to);
    change.path = to;
    change.from = from;
    struct stat old {}, replaced {};
    if (::lstat(from, &old) == 0 && ::lstat(to, &replaced) == 0 && old.st_ino != replaced.st_ino)
        crash::takeDurable(to, change);
    const int result = ::rename(from, to);
    if (result == 0) crash::armed->names.push_back(std::move(change));
    return result;
}

int unlink(const char* path)
{
    if (faulted()) return -1;
    if (!crash::armed) return ::unlink(path);
    crash::NameChange change;
    change.kind = crash::NameChange::Removed;
    change.folder = change.toFolder = crash::folderKeyOf(path);
    change.path = path;
    const bool file = crash::takeDurable(path, change);
    const int result = ::unlink(path);
    if (result == 0 && file) crash::armed->names.push_back(std::move(change));
    return result;
}

int flock(int fd, int operation)
{
    if (faulted()) return -1;
    // Not retried: a signal that interrupts the wait for a lock comes back to the caller as EINTR.
    return ::flock(fd, operation);
}

int fchmod(int fd, mode_t mode)
{
    if (faulted()) return -1;
    return ::fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (faulted()) return -1;
    return ::fchown(fd, owner, group);
}

int mkostemp(char* pattern, int flags)
{
    if (faulted()) return -1;
    const int fd = retried([&] { return ::mkostemp(pattern, flags); });
    if (crash::armed && fd >= 0) crash::noteCreated(pattern, false);
    return fd;
}

int mkdir(const char* path, mode_t mode)
{
    if (faulted()) return -1;
    const int result = retried([&] { return ::mkdir(path, mode); });
    if (crash::armed && result == 0) crash::noteCreated(path, true);
    return result;
}

int syncfs(int fd)
{
    if (faulted()) return -1;
    const int result = retried([&] { return ::syncfs(fd); });
    if (crash::armed && result == 0) crash::afterSyncfs(fd);
    return result;
}

pid_t fork()
{
    if (faulted()) return -1;
    return ::fork();
}

int execvp(const char* file, char* const argv[])
{
    if (faulted()) return -1;
    return ::execvp(file, argv);
}

int setpgid(pid_t pid, pid_t group)
{
    if (faulted()) return -1;
    return ::setpgid(pid, group);
}

int kill(pid_t pid, int signal)
{
    if (faulted()) return -1;
    return ::kill(pid, signal);
}

int killpg(pid_t group, int signal)
{
    if (faulted()) return -1;
    return ::killpg(group, signal);
}

pid_t waitpid(pid_t pid, int* status, int options)
{
    if (faulted()) return -1;
    return retried([&] { return ::waitpid(pid, status, options); });
}

pid_t waitpidFor(pid_t pid, int* status, int milliseconds)
{
    // Polled rather than waited for with an alarm: no signal or timer of the program's
    // is touched, and a handler may call it.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t giveUp = now.tv_sec * 1000 + now.tv_nsec / 1000000 + milliseconds;
    for (long pause = 1;; pause = pause < 50 ? pause * 2 : 50) {
        const pid_t done = sys::waitpid(pid, status, WNOHANG);
        if (done != 0) return done;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000 + now.tv_nsec / 1000000 >= giveUp) return 0;
        const timespec nap{0, pause * 1000000};
        ::nanosleep(&nap, nullptr);
    }
}

pid_t tcgetpgrp(int fd)
{
    if (faulted()) return -1;
    return ::tcgetpgrp(fd);
}

int tcsetpgrp(int fd, pid_t group)
{
    if (faulted()) return -1;
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &saved);
    const int result = retried([&] { return ::tcsetpgrp(fd, group); });
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return result;
}

int syncFolderOf(const char* path)
{
    // No allocation: a signal handler undoing a change calls this.
    char folder[4096];
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(folder, ".");
    } else {
        // For "/book" the slash itself is the folder, so one byte is kept; for "data/book" the
        // length is 4, giving "data".
        const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
        // Equal is already too long, as the closing zero needs a byte as well.
        if (length >= sizeof folder) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int fd = sys::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int synced = sys::fsync(fd);
    // Kept across the close, which may overwrite the errno the caller is to read. That close goes
    // straight to the system and isn't counted.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Unlike the wrappers, this returns the error number itself rather than -1. On an error part of
// the data may already be written.
int writeAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = sys::write(fd, bytes, size);
        if (n < 0) return errno;
        // No progress and no errno: without this the loop could go on forever.
        if (n == 0) return EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int pwriteAll(int fd, const void* data, size_t size, off_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // The offset moves along with the data, and the descriptor's own file position stays where
        // it was.
        const ssize_t n = sys::pwrite(fd, bytes, size, offset);
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Reaching the end of the file is not an error: 0 is returned with got below size, so the caller
// must compare the two. After an error got still tells how many bytes arrived.
int preadAll(int fd, void* buffer, size_t size, off_t offset, size_t& got)
{
    char* bytes = static_cast<char*>(buffer);
    got = 0;
    while (got < size) {
        const ssize_t n = sys::pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

void injectFault(uint64_t calls, Fault fault, int error)
{
    if (fault == Fault::Crash && calls != 0) return injectCrash(calls, 0);
    crash::disarm();
    faultAt = calls == 0 || fault == Fault::None ? 0 : callCount + calls;
    faultKind = fault;
    faultError = error;
}

void injectCrash(uint64_t calls, uint32_t pattern)
{
    injectFault(0, Fault::None);
    if (calls == 0) return;
    crash::armed = new crash::Model;
    crash::armed->pattern = pattern;
    faultAt = callCount + calls;
    faultKind = Fault::Crash;
}

uint64_t callsMade()
{
    return callCount;
}

} // namespace sys
