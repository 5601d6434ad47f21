#include "NoteFile.h"

#include "BookChange.h"

#include "BookJournal.h"
#include "runtime/Interruption.h"
#include "runtime/SysUtils.h"
#include "runtime/SystemCalls.h"
#include "runtime/Translation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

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
    case kNotRegular: return _("это не обычный файл");
    case kFolderGone: return _("рабочая папка удалена");
    default: return std::strerror(error);
    }
}

// what is a sentence with the file's name and the reason in it, in that order.
[[noreturn]] void fail(const char* what, const char* fileName, int error)
{
    if (error == kLockedByOther) throw EInOutError(textf("Файл %s занят другой программой", {fileName}));
    if (error == kNotABook)
        throw EInOutError(textf("Файл %s не похож на книжку: %s; в него ничего не записано", {fileName, contentProblem}));
    if (error == kForeignJournal)
        throw EInOutError(textf("Рядом с файлом %s лежит чужой файл %s; книжка не изменена",
                                {fileName, journalNameOf(fileName)}));
    throw EInOutError(textf(what, {fileName, reason(error)}));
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

// A change under way, as the signal handler needs it to undo it.
struct PendingChange {
    int fd = -1;
    const char* bookName = nullptr;
    std::string journalName;
    BookJournal journal;
};

void undoChange(void* context)
{
    const auto* change = static_cast<const PendingChange*>(context);
    rollBack(change->fd, change->bookName, change->journalName.c_str(), change->journal);
}

// The failure texts of one kind of change: an addition keeps its own words. Each is a
// sentence for fail(), with the file's name and the reason.
struct ChangeWords {
    const char* journalFailed;
    const char* writeFailed;
};

ChangeWords wordsFor(const BookChange& change)
{
    if (change.replacements.empty() && change.removals.empty() && change.insertions.empty())
        return {N_("Запись не добавлена: не удалось создать журнал книжки %s: %s"),
                N_("Запись не добавлена в файл %s: %s")};
    return {N_("Книжка не изменена: не удалось создать журнал книжки %s: %s"),
            N_("Изменение не записано в файл %s: %s")};
}

// Reads the record at the index; false when the book ends before it.
int readRecordAt(int fd, uint64_t index, uint64_t wholeRecords, NoteRecord& record, bool& present)
{
    present = index < wholeRecords;
    if (!present) return 0;
    size_t got = 0;
    const int error = sys::preadAll(fd, &record, kRecordSize, static_cast<off_t>(index * kRecordSize), got);
    present = error == 0 && got == kRecordSize;
    return error;
}

bool sameBytes(const NoteRecord& a, const NoteRecord& b)
{
    return std::memcmp(&a, &b, kRecordSize) == 0;
}

// Throws EBookChanged when a record the change names (replaced, removed or relied on) is
// no longer the bytes read, or lies past the book's end. The records are read in blocks
// of neighbours, so that taking back an import of a million entries is not a million
// reads. The error, or 0.
int checkNamed(int fd, uint64_t records, const BookChange& change)
{
    std::vector<const ReadRecord*> named;
    for (const BookChange::Replacement& replacement : change.replacements) named.push_back(&replacement.was);
    for (const ReadRecord& removal : change.removals) named.push_back(&removal);
    for (const ReadRecord& relied : change.reliedOn) named.push_back(&relied);
    std::sort(named.begin(), named.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    constexpr uint64_t kBlock = 4096;
    std::vector<NoteRecord> block;
    for (size_t i = 0; i < named.size();) {
        const uint64_t first = named[i]->index;
        if (first >= records) throw EBookChanged();
        size_t last = i;
        while (last + 1 < named.size() && named[last + 1]->index < std::min(first + kBlock, records)) ++last;
        block.resize(named[last]->index - first + 1);
        size_t got = 0;
        if (const int error = sys::preadAll(fd, block.data(), block.size() * kRecordSize,
                                            static_cast<off_t>(first * kRecordSize), got))
            return error;
        if (got != block.size() * kRecordSize) throw EBookChanged();
        for (; i <= last; ++i)
            if (!sameBytes(block[named[i]->index - first], named[i]->record)) throw EBookChanged();
    }
    return 0;
}

// The records beside each run of the change's removed ones, read from the book (or as the
// change rewrites them), at their places once the removed ones are gone. The error, or 0.
int besideRemoved(int fd, uint64_t records, const BookChange& change, std::vector<ReadRecord>& beside)
{
    std::vector<uint64_t> removed;
    for (const ReadRecord& removal : change.removals) removed.push_back(removal.index);
    std::sort(removed.begin(), removed.end());
    auto keep = [&](uint64_t index, uint64_t removedBefore) {
        for (const BookChange::Replacement& replacement : change.replacements)
            if (replacement.was.index == index) {
                beside.push_back({index - removedBefore, replacement.now});
                return 0;
            }
        ReadRecord read{index - removedBefore, {}};
        bool present = false;
        if (const int error = readRecordAt(fd, index, records, read.record, present)) return error;
        if (present) beside.push_back(read);
        return 0;
    };
    for (size_t run = 0; run < removed.size();) {
        size_t last = run;
        while (last + 1 < removed.size() && removed[last + 1] == removed[last] + 1) ++last;
        if (removed[run] > 0)
            if (const int error = keep(removed[run] - 1, run)) return error;
        if (const int error = keep(removed[last] + 1, last + 1)) return error;
        run = last + 1;
    }
    return 0;
}

// Everything of the change that happens under the lock; the error, or 0, what it was
// doing when it failed, and the file it failed on when that is not the book. Throws
// EBookChanged, before anything is written, when a record named is not as it was read.
int changeLocked(int fd, const char* fileName, bool created, const BookChange& change,
                 std::span<const NoteRecord> additions, const char*& what, std::string& failedFile,
                 BookChangeMade* made)
{
    what = N_("Не удалось восстановить после прерванной записи файл %s: %s");
    if (const int error = recoverBook(fd, fileName, false)) return error == EEXIST ? kForeignJournal : error;

    what = N_("Не удалось прочитать файл %s: %s");
    struct stat st {};
    if (sys::fstat(fd, &st) != 0) return errno;
    char first[kContentProbeSize];
    size_t got = 0;
    if (const int error = sys::preadAll(fd, first, sizeof first, 0, got)) return error;
    contentProblem = bookContentProblem(first, got, static_cast<uint64_t>(st.st_size));
    if (!contentProblem.empty()) return kNotABook;

    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const uint64_t records = size / kRecordSize, whole = records * kRecordSize;
    // Never by position alone: every record named must still be what was read.
    if (const int error = checkNamed(fd, records, change)) return error;
    // Inserted in book order, each place's own in the order given.
    std::vector<const BookChange::Insertion*> inserted;
    for (const BookChange::Insertion& insertion : change.insertions) {
        if (insertion.before > records) throw EBookChanged();
        inserted.push_back(&insertion);
    }
    std::stable_sort(inserted.begin(), inserted.end(),
                     [](const auto* a, const auto* b) { return a->before < b->before; });
    // Side by side in that order, so that those of one place go in one write.
    std::vector<NoteRecord> insertedRecords;
    for (const BookChange::Insertion* insertion : inserted) insertedRecords.push_back(insertion->record);
    BookChangeMade found;
    if (made) {
        if (const int error = besideRemoved(fd, records, change, found.besideRemoved)) return error;
    }

    PendingChange pending{fd, fileName, journalNameOf(fileName), {size, created, {}}};
    // Reserved, so that the bytes the writes point into never move.
    pending.journal.segments.reserve(change.replacements.size() + 1);
    // What the change writes, in order; a run of records kept and moved up is taken from
    // the journal's copy of them, which exists once the journal is written.
    struct Write {
        uint64_t offset = 0;
        std::string_view bytes;
        uint64_t keptFrom = 0;  // with bytes empty: this many bytes of the kept tail...
        uint64_t keptSize = 0;  // ...from here in it
    };
    std::vector<Write> writes;
    auto bytesOf = [](const auto& data, size_t count = 1) {
        return std::string_view(reinterpret_cast<const char*>(&data), count * kRecordSize);
    };
    uint64_t newLength = size, movedFrom = records;
    size_t keptTail = 0;  // the segment that keeps the tail moved up
    if (!change.removals.empty() || !inserted.empty()) {
        // Every record from the first removed one, or the first insertion's place, moves:
        // the journal keeps all of them, and the torn tail with them, and the book is cut
        // after the last.
        std::vector<uint64_t> removed;
        for (const ReadRecord& removal : change.removals) removed.push_back(removal.index);
        std::sort(removed.begin(), removed.end());
        movedFrom = records;
        if (!removed.empty()) movedFrom = removed.front();
        if (!inserted.empty()) movedFrom = std::min(movedFrom, inserted.front()->before);
        std::vector<std::pair<uint64_t, const NoteRecord*>> becomes;
        for (const BookChange::Replacement& replacement : change.replacements)
            if (replacement.was.index >= movedFrom) becomes.emplace_back(replacement.was.index, &replacement.now);
        std::sort(becomes.begin(), becomes.end());
        const uint64_t start = movedFrom * kRecordSize;
        keptTail = pending.journal.segments.size();
        pending.journal.segments.push_back({start, {}, size - start, 0});
        // The records kept, in runs written from the journal's copy to their new place.
        uint64_t to = start;
        auto nextRemoved = removed.begin();
        auto nextBecomes = becomes.begin();
        auto nextInserted = inserted.begin();
        auto insertHere = [&](uint64_t i) {
            const auto from = nextInserted;
            while (nextInserted != inserted.end() && (*nextInserted)->before == i) ++nextInserted;
            const auto count = static_cast<size_t>(nextInserted - from);
            if (count == 0) return;
            writes.push_back({to, bytesOf(insertedRecords[static_cast<size_t>(from - inserted.begin())], count)});
            to += count * kRecordSize;
        };
        for (uint64_t i = movedFrom; i < records;) {
            insertHere(i);
            if (nextRemoved != removed.end() && *nextRemoved == i) {
                ++nextRemoved;
                ++i;
            } else if (nextBecomes != becomes.end() && nextBecomes->first == i) {
                writes.push_back({to, bytesOf(*nextBecomes->second)});
                ++nextBecomes;
                ++i;
                to += kRecordSize;
            } else {
                uint64_t end = records;
                if (nextRemoved != removed.end()) end = std::min(end, *nextRemoved);
                if (nextBecomes != becomes.end()) end = std::min(end, nextBecomes->first);
                if (nextInserted != inserted.end()) end = std::min(end, (*nextInserted)->before);
                writes.push_back({to, {}, (i - movedFrom) * kRecordSize, (end - i) * kRecordSize});
                to += (end - i) * kRecordSize;
                i = end;
            }
        }
        insertHere(records);
        found.firstAdded = to / kRecordSize;
        if (!additions.empty()) writes.push_back({to, bytesOf(additions[0], additions.size())});
        newLength = to + additions.size_bytes();
    } else if (!additions.empty()) {
        // A torn tail left by a file made elsewhere is overwritten by the new records, so
        // that they start on a record boundary; the journal keeps it for a rollback.
        if (whole != size) {
            BookJournal::Segment tail{whole, JournalBytes(size - whole, '\0'), 0, 0};
            if (const int error = sys::preadAll(fd, tail.bytes.data(), tail.bytes.size(), whole, got)) return error;
            tail.bytes.resize(got);
            pending.journal.segments.push_back(std::move(tail));
        }
        writes.push_back({whole, bytesOf(additions[0], additions.size())});
        newLength = whole + additions.size_bytes();
    }
    if (change.removals.empty() && inserted.empty()) found.firstAdded = records;
    for (const BookChange::Replacement& replacement : change.replacements) {
        if (replacement.was.index >= movedFrom) continue;  // written with the records moved
        const uint64_t offset = replacement.was.index * kRecordSize;
        pending.journal.segments.push_back({offset, JournalBytes(bytesOf(replacement.was.record)), 0, 0});
        writes.push_back({offset, bytesOf(replacement.now)});
    }

    const ChangeWords words = wordsFor(change);
    // Armed before the journal is made, so that an interruption while it is written
    // removes it too; putting back bytes not yet changed changes nothing.
    armInterruptionUndo(undoChange, &pending);
    bool readingBook = false;
    if (const int error = writeJournal(pending.journalName, pending.journal, st.st_mode, fd, &readingBook)) {
        disarmInterruptionUndo();
        if (readingBook) return error;  // what says it already: the book could not be read
        what = words.journalFailed;
        failedFile = pending.journalName;
        return error;
    }
    // Open until the change is over, whichever way it ends.
    struct CloseJournal {
        int& fd;
        ~CloseJournal() { sys::close(std::exchange(fd, -1)); }
    } closeJournal{pending.journal.openFd};
    what = words.writeFailed;
    int error = 0;
    for (const Write& write : writes) {
        error = write.keptSize ? copyFromJournal(pending.journal.openFd, pending.journal.segments[keptTail],
                                                 write.keptFrom, write.keptSize, fd, write.offset)
                               : sys::pwriteAll(fd, write.bytes.data(), write.bytes.size(),
                                                static_cast<off_t>(write.offset));
        if (error != 0) break;
    }
    if (error == 0 && newLength < size && sys::ftruncate(fd, static_cast<off_t>(newLength)) != 0) error = errno;
    if (error == 0 && sys::fdatasync(fd) != 0) error = errno;
    if (error == 0) {
        beginCommit();
        error = commitJournal(fd, pending.journalName);
        endCommit(error == 0);
        if (error == 0) {
            if (made) *made = std::move(found);
            return 0;
        }
    }
    disarmInterruptionUndo();
    // Leave no part of the change behind: a torn record would shift every later one.
    // What cannot be put back now the next opener puts back from the journal.
    rollBack(fd, fileName, pending.journalName.c_str(), pending.journal);
    return error;
}

// A record named twice, or both replaced and removed, cannot be meant.
void checkNamedOnce(const BookChange& change)
{
    std::vector<uint64_t> named;
    for (const BookChange::Replacement& replacement : change.replacements) named.push_back(replacement.was.index);
    for (const ReadRecord& removal : change.removals) named.push_back(removal.index);
    std::sort(named.begin(), named.end());
    if (std::adjacent_find(named.begin(), named.end()) != named.end())
        throw std::invalid_argument("a record is named twice in one change of the book");
}

// Whether the file was removed after it was opened (by an addition that created it and
// failed, above); a record written to it then would be lost.
bool unlinkedSinceOpened(int fd)
{
    struct stat st {};
    return sys::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

// The one write path of the book: the change, with these records added.
void makeChange(const BookChange& change, std::span<const NoteRecord> additions, const char* fileName,
                const std::function<void()>& onLockWait, BookChangeMade* made = nullptr)
{
    if (change.replacements.empty() && change.removals.empty() && change.insertions.empty() && additions.empty())
        return;  // nothing to do: the book is not even created
    checkNamedOnce(change);
    int fd = -1;
    bool created = false;
    int error = 0;
    const char* what = N_("Не удалось заблокировать файл %s: %s");
    for (int attempt = 0; attempt < 3; ++attempt) {
        error = openForWriting(fileName, fd, created);
        if (error != 0) fail(N_("Не удалось открыть для записи файл %s: %s"), fileName, error);
        error = lockExclusive(fd, onLockWait);
        if (error != 0 || !unlinkedSinceOpened(fd)) break;
        sys::close(fd);
        fd = -1;
    }
    if (fd < 0) fail(N_("Не удалось открыть для записи файл %s: %s"), fileName, ENOENT);
    std::string failedFile;
    try {
        if (error == 0) error = changeLocked(fd, fileName, created, change, additions, what, failedFile, made);
    } catch (...) {
        if (created) removeBookIfStillEmpty(fd, fileName);
        sys::close(fd);
        throw;
    }
    // A book this change created and could not fill is removed again, so that the
    // program still tells the user at start-up that there is no book.
    if (error != 0 && created) removeBookIfStillEmpty(fd, fileName);
    // Closing also releases the lock. The change is synced and committed by then, so a
    // close error cannot mean a lost one: the change is done, and is not told as failed.
    sys::close(fd);
    if (error != 0) fail(what, failedFile.empty() ? fileName : failedFile.c_str(), error);
}

} // namespace

void changeBook(const BookChange& change, const char* fileName, const std::function<void()>& onLockWait,
                BookChangeMade* made)
{
    makeChange(change, change.additions, fileName, onLockWait, made);
}

void appendRecords(std::span<const NoteRecord> records, const char* fileName,
                   const std::function<void()>& onLockWait)
{
    makeChange({}, records, fileName, onLockWait);
}

void appendRecord(const NoteRecord& record, const std::function<void()>& onLockWait)
{
    appendRecords({&record, 1}, kBookFileName, onLockWait);
}

void replaceRecord(const ReadRecord& was, const NoteRecord& now, const char* fileName,
                   const std::function<void()>& onLockWait)
{
    BookChange change;
    change.replacements.push_back({was, now});
    changeBook(change, fileName, onLockWait);
}

void removeRecords(std::span<const ReadRecord> removed, const char* fileName,
                   const std::function<void()>& onLockWait)
{
    BookChange change;
    change.removals.assign(removed.begin(), removed.end());
    changeBook(change, fileName, onLockWait);
}

void requireBook(const char* fileName)
{
    struct stat st {};
    if (sys::stat(fileName, &st) != 0 && errno == ENOENT)
        throw EInOutError(textf("Файл %s не существует", {fileName}));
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
    holdStill();
}

BookReader::~BookReader()
{
    if (fd_ >= 0) sys::close(fd_);
}

void BookReader::fail(int error)
{
    if (fd_ >= 0) sys::close(fd_);
    fd_ = -1;
    ::fail(N_("Не удалось прочитать файл %s: %s"), fileName_, error);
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
    mayNotWrite_ = fd < 0;
    if (fd < 0) return false;  // a reader that cannot write
    bool undone = false;
    if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0) undone = recoverBook(fd, fileName_, true) == 0;
    sys::close(fd);  // and the lock with it
    return undone;
}

void BookReader::holdStill()
{
    const auto deadline = std::chrono::steady_clock::now() + kBookLockTimeout;
    for (;;) {
        settleChange();
        if (sys::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
            BookJournal journal;
            int error = 0;
            const BookJournal::State state = readJournal(journalNameOf(fileName_), journal, error);
            if (error == 0 && (state == BookJournal::State::Absent || state == BookJournal::State::Foreign)) {
                // No change can begin now until the reading is done: the size is final.
                size_ = currentSize();
                overlay_.clear();
                return;
            }
            // A change left by a writer that is gone: a reader that may not write reads
            // around it; another undoes it first, which its own lock would stop.
            if (mayNotWrite_) {
                settleChange();
                return;
            }
            sys::flock(fd_, LOCK_UN);
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            return;  // a file system without locks: read as settled
        }
        // A change under way is short; a lock held longer is another program's, and the
        // book is then read around whatever change it has under way.
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void BookReader::settleChange()
{
    const std::string journalName = journalNameOf(fileName_);
    for (;;) {
        const uint64_t before = currentSize();
        BookJournal journal;
        int error = 0;
        const BookJournal::State state = readJournal(journalName, journal, error);
        if (error != 0) ::fail(N_("Не удалось прочитать файл %s: %s"), journalName.c_str(), error);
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
        overlay_.clear();
        if (state == BookJournal::State::Valid && journalFits(before, journal)) {
            size_ = journal.length;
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
        ssize_t n = wanted == 0 ? 0 : sys::read(fd_, bytes + filled, wanted);
        if (n < 0) fail(errno);
        // Past the end of a book cut by a change under way: the journal has the rest.
        if (n == 0 && wanted > 0 && !overlay_.empty()) {
            n = static_cast<ssize_t>(wanted);
            std::memset(bytes + filled, 0, wanted);
        }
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
        const uint64_t end = std::min(to, segment.offset + segment.size());
        if (start < end)
            std::memcpy(bytes + (start - from), segment.bytes.data() + (start - segment.offset), end - start);
    }
}
