#include "NoteFile.h"

#include "runtime/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, int error)
{
    throw EInOutError(std::string(what) + " " + kBookFileName + ": " + std::strerror(error));
}

int lockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    return 0;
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
int appendLocked(int fd, const NoteRecord& record)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const off_t whole = st.st_size - st.st_size % static_cast<off_t>(kRecordSize);
    if (whole != st.st_size && ::ftruncate(fd, whole) != 0) return errno;

    int error = writeAll(fd, reinterpret_cast<const char*>(&record), kRecordSize);
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (error != 0) {
        // Leave no part of the record behind: a torn record would shift every later one.
        while (::ftruncate(fd, whole) != 0 && errno == EINTR) {
        }
    }
    return error;
}

} // namespace

void appendRecord(const NoteRecord& record)
{
    const int fd = ::open(kBookFileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail("Не удалось открыть для записи файл", errno);

    int error = lockExclusive(fd);
    const char* what = "Не удалось заблокировать файл";
    if (error == 0) {
        error = appendLocked(fd, record);
        what = "Запись не добавлена в файл";
    }
    // Closing also releases the lock. The data is already synced, so a close error
    // cannot mean a lost record, but it is still a failure worth telling.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        what = "Не удалось закрыть файл";
    }
    if (error != 0) fail(what, error);
}

BookReader::BookReader(const char* fileName)
    : fd_(::open(fileName, O_RDONLY | O_CLOEXEC))
{
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<uint64_t>(st.st_size);
}

BookReader::~BookReader()
{
    if (fd_ >= 0) ::close(fd_);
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
        if (n <= 0) {
            // End of the book or a read error: what is left is not a whole record.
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
