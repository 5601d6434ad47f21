#include "NoteFile.h"

#include "BookJournal.h"
#include "runtime/Interruption.h"
#include "runtime/SysUtils.h"
#include "runtime/SystemCalls.h"

#include <algorithm>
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
constexpr int kNotABook = -4;        // the reason is in contentProblem
constexpr int kForeignJournal = -5;

thread_local std::string contentProblem;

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
    if (error == kNotABook)
        throw EInOutError(std::string("Файл ") + fileName + " не похож на книжку: " + contentProblem +
                          "; в него ничего не записано");
    if (error == kForeignJournal)
        throw EInOutError(std::string("Рядом с файлом ") + fileName + " лежит чужой файл " +
                          journalNameOf(fileName) + "; книжка не изменена");
    throw EInOutError(std::string(what) + " " + fileName + ": " + reason(error));
}

// A book missing from a working folder that has been removed is not an empty book: the
// book went with the folder. Only a name without a folder lives in the working folder.
bool workingFolderGone(const char* fileName)
{
    if (std::strchr(fileName, '/')) return false;
    struct stat st {};
    return sys::stat(".", &st) != 0 || st.st_nlink == 0;
}

// Opens the book for writing without ever blocking (a FIFO of that name would wait for
// a reader), into fd, and tells whether this call created it. The error, or 0.
int openForWriting(const char* fileName, int& fd, bool& created)
{
    constexpr int flags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = sys::open(fileName, flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = sys::open(fileName, flags);
        if (fd < 0) {
            if (errno == ENOENT && workingFolderGone(fileName)) return kFolderGone;
            if (errno == ENOENT) continue;  // removed in between: again
            // A FIFO without a reader refuses a non-blocking writer this way.
            return errno == ENXIO ? kNotRegular : errno;
        }
        struct stat st {};
        const int error = sys::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegular;
        if (error == 0) return 0;
        if (created) sys::unlink(fileName);  // empty still: nobody had it open to write
        sys::close(fd);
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
        if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (std::chrono::steady_clock::now() >= deadline) return kLockedByOther;
        if (!waiting && onLockWait) onLockWait();
        waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// An append under way, as the signal handler needs it to undo it.
struct PendingAppend {
    int fd = -1;
    const char* bookName = nullptr;
    std::string journalName;
    BookJournal journal;
};

void undoAppend(void* context)
{
    const auto* append = static_cast<const PendingAppend*>(context);
    rollBack(append->fd, append->bookName, append->journalName.c_str(), append->journal);
}

// Everything of the append that happens under the lock; the error, or 0, what it was
// doing when it failed, and the file it failed on when that is not the book.
int appendLocked(int fd, const char* fileName, bool created, std::span<const NoteRecord> records,
                 const char*& what, std::string& failedFile)
{
    what = "Не удалось восстановить после прерванной записи файл";
    if (const int error = recoverBook(fd, fileName, false)) return error == EEXIST ? kForeignJournal : error;

    what = "Не удалось прочитать файл";
    struct stat st {};
    if (sys::fstat(fd, &st) != 0) return errno;
    char first[kRecordSize];
    size_t got = 0;
    if (const int error = sys::preadAll(fd, first, sizeof first, 0, got)) return error;
    contentProblem = bookContentProblem(first, got, static_cast<uint64_t>(st.st_size));
    if (!contentProblem.empty()) return kNotABook;

    // A torn tail left by a file made elsewhere is overwritten by the new records, so
    // that they start on a record boundary; the journal keeps it for a rollback.
    PendingAppend append{fd, fileName, journalNameOf(fileName), {static_cast<uint64_t>(st.st_size), created, {}}};
    const off_t whole = st.st_size - st.st_size % static_cast<off_t>(kRecordSize);
    if (whole != st.st_size) {
        BookJournal::Segment tail{static_cast<uint64_t>(whole), std::string(st.st_size - whole, '\0')};
        if (const int error = sys::preadAll(fd, tail.bytes.data(), tail.bytes.size(), whole, got)) return error;
        tail.bytes.resize(got);
        append.journal.segments.push_back(std::move(tail));
    }
    // Armed before the journal is made, so that an interruption while it is written
    // removes it too; putting back bytes not yet changed changes nothing.
    armInterruptionUndo(undoAppend, &append);
    if (const int error = writeJournal(append.journalName, append.journal, st.st_mode)) {
        disarmInterruptionUndo();
        what = "Запись не добавлена: не удалось создать журнал книжки";
        failedFile = append.journalName;
        return error;
    }
    what = "Запись не добавлена в файл";
    int error = sys::pwriteAll(fd, records.data(), records.size_bytes(), whole);
    if (error == 0 && sys::fdatasync(fd) != 0) error = errno;
    if (error == 0) {
        beginCommit();
        error = commitJournal(fd, append.journalName);
        endCommit(error == 0);
        if (error == 0) return 0;
    }
    disarmInterruptionUndo();
    // Leave no part of a record behind: a torn record would shift every later one. What
    // cannot be put back now the next opener puts back from the journal.
    rollBack(fd, fileName, append.journalName.c_str(), append.journal);
    return error;
}

// Whether the file was removed after it was opened (by an addition that created it and
// failed, above); a record written to it then would be lost.
bool unlinkedSinceOpened(int fd)
{
    struct stat st {};
    return sys::fstat(fd, &st) == 0 && st.st_nlink == 0;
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
        error = openForWriting(fileName, fd, created);
        if (error != 0) fail("Не удалось открыть для записи файл", fileName, error);
        error = lockExclusive(fd, onLockWait);
        if (error != 0 || !unlinkedSinceOpened(fd)) break;
        sys::close(fd);
        fd = -1;
    }
    if (fd < 0) fail("Не удалось открыть для записи файл", fileName, ENOENT);
    std::string failedFile;
    if (error == 0) error = appendLocked(fd, fileName, created, records, what, failedFile);
    // A book this addition created and could not fill is removed again, so that the
    // program still tells the user at start-up that there is no book.
    if (error != 0 && created) removeBookIfStillEmpty(fd, fileName);
    // Closing also releases the lock. The records are synced and committed by then, so
    // a close error cannot mean a lost one: the addition is done, and is not told as
    // failed.
    sys::close(fd);
    if (error != 0) fail(what, failedFile.empty() ? fileName : failedFile.c_str(), error);
}

void appendRecord(const NoteRecord& record, const std::function<void()>& onLockWait)
{
    appendRecords({&record, 1}, kBookFileName, onLockWait);
}

BookReader::BookReader(const char* fileName)
    : fileName_(fileName)
    , fd_(sys::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC))
{
    if (fd_ < 0) {
        if (errno != ENOENT) fail(errno);
        if (workingFolderGone(fileName)) fail(kFolderGone);
        return;  // no book yet: an empty one
    }
    struct stat st {};
    if (sys::fstat(fd_, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (!S_ISREG(st.st_mode)) fail(kNotRegular);
    settleChange();
}

BookReader::~BookReader()
{
    if (fd_ >= 0) sys::close(fd_);
}

void BookReader::fail(int error)
{
    if (fd_ >= 0) sys::close(fd_);
    fd_ = -1;
    ::fail("Не удалось прочитать файл", fileName_, error);
}

uint64_t BookReader::currentSize()
{
    struct stat st {};
    if (sys::fstat(fd_, &st) != 0) fail(errno);
    return static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
}

bool BookReader::undoLeftChange()
{
    const int fd = sys::open(fileName_, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;  // a reader that cannot write
    bool undone = false;
    if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0) undone = recoverBook(fd, fileName_, true) == 0;
    sys::close(fd);  // and the lock with it
    return undone;
}

void BookReader::settleChange()
{
    const std::string journalName = journalNameOf(fileName_);
    for (;;) {
        const uint64_t before = currentSize();
        BookJournal journal;
        int error = 0;
        const BookJournal::State state = readJournal(journalName, journal, error);
        if (error != 0) ::fail("Не удалось прочитать файл", journalName.c_str(), error);
        if (state == BookJournal::State::Absent || state == BookJournal::State::Foreign) {
            // The size is that of a finished change only when no change began or ended
            // while the journal was looked for.
            if (currentSize() == before) {
                size_ = before;
                return;
            }
            continue;
        }
        // A change left by a writer that is gone is undone first; one still under way
        // (the lock is held), or one this reader may not undo, is read around.
        if (undoLeftChange()) continue;
        size_ = before;
        if (state == BookJournal::State::Valid && journalFits(before, journal)) {
            size_ = std::min(before, journal.length);
            overlay_ = std::move(journal.segments);
        }
        return;
    }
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
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity - filled, size_ - consumed_));
        const ssize_t n = wanted == 0 ? 0 : sys::read(fd_, bytes + filled, wanted);
        if (n < 0) fail(errno);
        if (n == 0) {
            // The end of the book: what is left is not a whole record.
            sys::close(fd_);
            fd_ = -1;
            return {};
        }
        putBackOverwritten(bytes + filled, static_cast<size_t>(n));
        consumed_ += static_cast<uint64_t>(n);
        filled += static_cast<size_t>(n);
    }
    const size_t records = filled / kRecordSize;
    carried_ = filled % kRecordSize;
    handedOut_ = records;
    return {buffer_, records};
}

void BookReader::putBackOverwritten(char* bytes, size_t count)
{
    const uint64_t from = consumed_, to = consumed_ + count;
    for (const BookJournal::Segment& segment : overlay_) {
        const uint64_t start = std::max(from, segment.offset);
        const uint64_t end = std::min(to, segment.offset + segment.bytes.size());
        if (start < end)
            std::memcpy(bytes + (start - from), segment.bytes.data() + (start - segment.offset), end - start);
    }
}
