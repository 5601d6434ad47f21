#include "NoteFile.h"

#include "runtime/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Errors of our own, beyond the system's, told in the same message as its reasons.
constexpr int kNotRegular = -1;
constexpr int kFolderGone = -2;
constexpr int kLockedByOther = -3;

std::string reason(int error)
{
    switch (error) {
    case kNotRegular: return "это не обычный файл";
    case kFolderGone: return "рабочая папка удалена";
    default: return std::strerror(error);
    }
}

[[noreturn]] void fail(const char* what, const char* fileName, int error)
{
    if (error == kLockedByOther)
        throw EInOutError(std::string("Файл ") + fileName + " занят другой программой");
    throw EInOutError(std::string(what) + " " + fileName + ": " + reason(error));
}

// A missing book in a working folder that has been removed is not an empty book: the
// book went with the folder.
bool workingFolderGone()
{
    struct stat st {};
    return ::stat(".", &st) != 0 || st.st_nlink == 0;
}

// Opens the book for appending without ever blocking (a FIFO of that name would wait for
// a reader), into fd, and tells whether this call created it. The error, or 0.
int openForAppend(const char* fileName, int& fd, bool& created)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = ::open(fileName, flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(fileName, flags);
        if (fd < 0) {
            if (errno == EINTR || errno == ENOENT) continue;  // removed in between: again
            // A FIFO without a reader refuses a non-blocking writer this way.
            return errno == ENXIO ? kNotRegular : errno;
        }
        struct stat st {};
        const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegular;
        if (error == 0) return 0;
        ::close(fd);
        fd = -1;
        return error;
    }
    return ENOENT;
}

// Waits for the exclusive lock, at most kBookLockTimeout; the error, or 0.
int lockExclusive(int fd, const std::function<void()>& onLockWait)
{
    const auto deadline = std::chrono::steady_clock::now() + kBookLockTimeout;
    bool waiting = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (std::chrono::steady_clock::now() >= deadline) return kLockedByOther;
        if (!waiting && onLockWait) onLockWait();
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Writes all of it to the end of the file; the error of the call that failed, or 0.
int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Everything of the append that happens under the lock; the error, or 0.
int appendLocked(int fd, std::span<const NoteRecord> records)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const off_t whole = st.st_size - st.st_size % static_cast<off_t>(kRecordSize);
    if (whole != st.st_size && ::ftruncate(fd, whole) != 0) return errno;

    int error = writeAll(fd, reinterpret_cast<const char*>(records.data()), records.size_bytes());
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (error != 0) {
        // Leave no part of a record behind: a torn record would shift every later one.
        while (::ftruncate(fd, whole) != 0 && errno == EINTR) {
        }
    }
    return error;
}

// Removes the book this addition created and could not fill, so that the program still
// tells the user at start-up that there is no book. Only while it is still empty and
// still the file of that name: what another program wrote to it stays.
void removeIfStillEmpty(int fd, const char* fileName)
{
    struct stat opened {}, named {};
    if (::fstat(fd, &opened) != 0 || opened.st_size != 0) return;
    if (::stat(fileName, &named) != 0) return;
    if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) ::unlink(fileName);
}

// Whether the file was removed after it was opened (by an addition that created it and
// failed, above); a record written to it then would be lost.
bool unlinkedSinceOpened(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

} // namespace

void appendRecords(std::span<const NoteRecord> records, const char* fileName,
                   const std::function<void()>& onLockWait)
{
    if (records.empty()) return;  // nothing to add: the book is not even created
    int fd = -1;
    bool created = false;
    int error = 0;
    const char* what = "Не удалось заблокировать файл";
    for (int attempt = 0; attempt < 3; ++attempt) {
        error = openForAppend(fileName, fd, created);
        if (error != 0) fail("Не удалось открыть для записи файл", fileName, error);
        error = lockExclusive(fd, onLockWait);
        if (error != 0 || !unlinkedSinceOpened(fd)) break;
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) fail("Не удалось открыть для записи файл", fileName, ENOENT);
    if (error == 0) {
        error = appendLocked(fd, records);
        what = "Запись не добавлена в файл";
    }
    if (error != 0 && created) removeIfStillEmpty(fd, fileName);
    // Closing also releases the lock. The data is already synced, so a close error
    // cannot mean a lost record, but it is still a failure worth telling.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        what = "Не удалось закрыть файл";
    }
    if (error != 0) fail(what, fileName, error);
}

void appendRecord(const NoteRecord& record, const std::function<void()>& onLockWait)
{
    appendRecords({&record, 1}, kBookFileName, onLockWait);
}

BookReader::BookReader(const char* fileName)
    : fileName_(fileName)
    , fd_(::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    if (fd_ < 0) {
        if (errno != ENOENT) fail(errno);
        if (workingFolderGone()) fail(kFolderGone);
        return;  // no book yet: an empty one
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (!S_ISREG(st.st_mode)) fail(kNotRegular);
    if (st.st_size > 0) size_ = static_cast<uint64_t>(st.st_size);
}

BookReader::~BookReader()
{
    if (fd_ >= 0) ::close(fd_);
}

void BookReader::fail(int error)
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::fail("Не удалось прочитать файл", fileName_, error);
}

std::span<const NoteRecord> BookReader::next()
{
    if (fd_ < 0) return {};
    char* bytes = reinterpret_cast<char*>(buffer_);
    const size_t capacity = kBatchRecords * kRecordSize;
    // The started record follows the batch handed out last time; move it to the front.
    if (handedOut_ > 0) std::memmove(bytes, bytes + handedOut_ * kRecordSize, carried_);
    handedOut_ = 0;
    size_t filled = carried_;
    while (filled < kRecordSize) {
        const ssize_t n = ::read(fd_, bytes + filled, capacity - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) {
            // The end of the book: what is left is not a whole record.
            ::close(fd_);
            fd_ = -1;
            return {};
        }
        filled += static_cast<size_t>(n);
    }
    const size_t records = filled / kRecordSize;
    carried_ = filled % kRecordSize;
    handedOut_ = records;
    return {buffer_, records};
}
