#include "BookJournal.h"

#include "NoteRecord.h"
#include "runtime/SystemCalls.h"
#include "runtime/Translation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>
#include <sys/file.h>
// The state on the stack: no allocation that could fail between the writes.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace {

// The journal's bytes: the mark, the length, whether the change created the book (0 or
// 1), the number of segments, each segment as offset, size and bytes, all numbers 64-bit
// little-endian, then the check value of everything before it. The mark says which check
// value follows: the first kind checks byte by byte, the second word by word, the third,
// written now, with XXH3, which keeps up with memory over a whole book's bytes. The older
// two are still read and undone: a writer of an older version may have left one.
constexpr char kMarkBytewise[8] = {'N', 'B', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr char kMarkWordwise[8] = {'N', 'B', 'J', 'O', 'U', 'R', 'N', '2'};
constexpr char kMark[8] = {'N', 'B', 'J', 'O', 'U', 'R', 'N', '3'};
constexpr size_t kMarkSize = sizeof kMark;
// A journal holds the bytes of one change; anything larger is not one of ours.
constexpr uint64_t kLargestJournal = uint64_t{1} << 30;
// The piece of a long segment copied at a time: large enough for few calls, small enough
// to stay in the cache and on a signal handler's stack.
constexpr size_t kCopyPiece = 256 * 1024;
constexpr uint64_t kCheckStart = 0xcbf29ce484222325ull, kCheckPrime = 0x100000001b3ull;

uint64_t checkBytewise(const char* bytes, size_t size)
{
    uint64_t hash = kCheckStart;
    for (size_t i = 0; i < size; ++i) {  // FNV-1a
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= kCheckPrime;
    }
    return hash;
}

// The second kind: FNV-1a over 64-bit little-endian words, the last one filled up with
// zero bytes, each step folding the high half down so that every bit reaches the whole.
class WordCheck {
public:
    void add(const char* bytes, size_t size)
    {
        while (size > 0 && held_ > 0) take(bytes, size);
        for (; size >= 8; bytes += 8, size -= 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            mix(word);
        }
        while (size > 0) take(bytes, size);
    }
    uint64_t value()
    {
        if (held_ > 0) {
            std::memset(word_ + held_, 0, 8 - held_);
            held_ = 0;
            uint64_t word;
            std::memcpy(&word, word_, 8);
            mix(word);
        }
        return hash_;
    }

private:
    void mix(uint64_t word)
    {
        hash_ = (hash_ ^ word) * kCheckPrime;
        hash_ ^= hash_ >> 32;
    }
    void take(const char*& bytes, size_t& size)
    {
        word_[held_++] = *bytes++;
        --size;
        if (held_ == 8) {
            uint64_t word;
            std::memcpy(&word, word_, 8);
            mix(word);
            held_ = 0;
        }
    }
    uint64_t hash_ = kCheckStart;
    char word_[8] = {};
    size_t held_ = 0;
};

void putNumber(std::string& out, uint64_t value)
{
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    out.append(bytes, 8);
}

// Reads a number at the position and moves past it; false when the bytes run out.
bool takeNumber(std::string_view in, size_t& at, uint64_t& value)
{
    if (in.size() - at < 8) return false;
    std::memcpy(&value, in.data() + at, 8);
    at += 8;
    return true;
}

// A power cut after the journal was written and before it was synced can leave its
// length on the disk and not its bytes, which then read as zeros: a whole first block of
// them is a torn journal of ours, not someone else's file.
constexpr size_t kDiskBlock = 4096;

bool firstBlockNeverWritten(const std::string& bytes)
{
    const size_t block = std::min(bytes.size(), kDiskBlock);
    return block > 0 && std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(block),
                                    [](char c) { return c == '\0'; });
}

BookJournal::State parse(const std::string& bytes, BookJournal& journal)
{
    if (firstBlockNeverWritten(bytes)) return BookJournal::State::Torn;
    const size_t markSize = std::min(bytes.size(), kMarkSize);
    auto marked = [&](const char (&mark)[8]) { return std::memcmp(bytes.data(), mark, markSize) == 0; };
    const bool bytewise = marked(kMarkBytewise), wordwise = marked(kMarkWordwise);
    if (!bytewise && !wordwise && !marked(kMark)) return BookJournal::State::Foreign;
    if (bytes.size() < kMarkSize + 8) return BookJournal::State::Torn;
    const size_t body = bytes.size() - 8;
    uint64_t check = 0;
    std::memcpy(&check, bytes.data() + body, 8);
    uint64_t expected = 0;
    if (bytewise) {
        expected = checkBytewise(bytes.data(), body);
    } else if (wordwise) {
        WordCheck words;
        words.add(bytes.data(), body);
        expected = words.value();
    } else {
        expected = XXH3_64bits(bytes.data(), body);
    }
    if (check != expected) return BookJournal::State::Torn;

    const std::string_view content(bytes.data(), body);
    size_t at = kMarkSize;
    uint64_t count = 0, created = 0;
    journal = {};
    if (!takeNumber(content, at, journal.length) || !takeNumber(content, at, created) ||
        !takeNumber(content, at, count) || created > 1)
        return BookJournal::State::Torn;
    journal.bookCreated = created == 1;
    for (uint64_t i = 0; i < count; ++i) {
        BookJournal::Segment segment;
        uint64_t size = 0;
        if (!takeNumber(content, at, segment.offset) || !takeNumber(content, at, size) ||
            content.size() - at < size)
            return BookJournal::State::Torn;
        segment.bytes.assign(content.substr(at, size));
        at += size;
        journal.segments.push_back(std::move(segment));
    }
    return at == content.size() ? BookJournal::State::Valid : BookJournal::State::Torn;
}

int removeJournal(const char* journalName)
{
    if (sys::unlink(journalName) != 0 && errno != ENOENT) return errno;
    // Without the folder synced a power loss could bring the journal back, and the next
    // opener would undo a change already reported as done.
    return sys::syncFolderOf(journalName) == 0 ? 0 : errno;
}

} // namespace

std::string journalNameOf(const char* bookName)
{
    return std::string(bookName) + "-journal";
}

BookJournal::State readJournal(const std::string& journalName, BookJournal& journal, int& error)
{
    error = 0;
    const int fd = sys::open(journalName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) error = errno;
        return BookJournal::State::Absent;
    }
    struct stat st {};
    std::string bytes;
    size_t got = 0;
    if (sys::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kLargestJournal) {
        sys::close(fd);
        return BookJournal::State::Foreign;
    } else {
        bytes.resize(static_cast<size_t>(st.st_size));
        error = sys::preadAll(fd, bytes.data(), bytes.size(), 0, got);
        bytes.resize(got);
    }
    sys::close(fd);
    if (error != 0) return BookJournal::State::Absent;
    return parse(bytes, journal);
}

int writeJournal(const std::string& journalName, BookJournal& journal, mode_t bookMode, int bookFd,
                 bool* readingBook)
{
    if (readingBook) *readingBook = false;
    // The numbers before each piece of bytes, and the pieces themselves, in file order:
    // the segments' bytes are written from where they are, never copied, and those still
    // in the book go through a piece of memory that stays in the cache.
    std::vector<std::string> heads(journal.segments.size() + 1);
    std::string& start = heads[0];
    start.assign(kMark, kMarkSize);
    putNumber(start, journal.length);
    putNumber(start, journal.bookCreated ? 1 : 0);
    putNumber(start, journal.segments.size());
    struct Piece {
        std::string_view bytes;
        BookJournal::Segment* inBook = nullptr;
    };
    std::vector<Piece> pieces{{start}};
    uint64_t total = start.size() + 8;
    bool anyInBook = false;
    for (size_t i = 0; i < journal.segments.size(); ++i) {
        BookJournal::Segment& segment = journal.segments[i];
        putNumber(heads[i + 1], segment.offset);
        putNumber(heads[i + 1], segment.size());
        pieces.push_back({heads[i + 1]});
        if (segment.inBook)
            pieces.push_back({{}, &segment});
        else
            pieces.push_back({{segment.bytes.data(), segment.bytes.size()}});
        total += 16 + segment.size();
        anyInBook = anyInBook || segment.inBook;
    }
    // Larger, the next opener would take it for someone else's file and never undo it.
    if (total > kLargestJournal) return EFBIG;
    std::vector<char> buffer(anyInBook ? kCopyPiece : 0);

    // Created exclusively: a file already there is a journal still to be undone, or
    // someone else's, and neither may be written over.
    const int fd = sys::open(journalName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = sys::fchmod(fd, bookMode & 07777) == 0 ? 0 : errno;
    XXH3_state_t check;
    XXH3_64bits_reset(&check);
    uint64_t written = 0;
    std::vector<uint64_t> inJournal(pieces.size(), 0);
    for (size_t i = 0; error == 0 && i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (!piece.inBook) {
            XXH3_64bits_update(&check, piece.bytes.data(), piece.bytes.size());
            error = sys::writeAll(fd, piece.bytes.data(), piece.bytes.size());
            written += piece.bytes.size();
            continue;
        }
        inJournal[i] = written;
        for (uint64_t done = 0; error == 0 && done < piece.inBook->inBook;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), piece.inBook->inBook - done));
            size_t got = 0;
            error = sys::preadAll(bookFd, buffer.data(), want, static_cast<off_t>(piece.inBook->offset + done), got);
            if (error == 0 && got != want) error = EIO;  // the book shrank under its lock
            if (error != 0) {
                if (readingBook) *readingBook = true;
                break;
            }
            XXH3_64bits_update(&check, buffer.data(), want);
            error = sys::writeAll(fd, buffer.data(), want);
            done += want;
        }
        written += piece.inBook->inBook;
    }
    if (error == 0) {
        std::string end;
        putNumber(end, XXH3_64bits_digest(&check));
        error = sys::writeAll(fd, end.data(), end.size());
    }
    if (error == 0 && sys::fsync(fd) != 0) error = errno;
    if (error == 0 && sys::syncFolderOf(journalName.c_str()) != 0) error = errno;
    if (error != 0) {
        sys::close(fd);
        sys::unlink(journalName.c_str());
        return error;
    }
    journal.openFd = fd;
    // Only a whole journal is read back: a rollback before this finds the book untouched.
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].inBook) pieces[i].inBook->inJournal = inJournal[i];
    return 0;
}

int copyFromJournal(int journalFd, const BookJournal::Segment& segment, uint64_t from, uint64_t size, int bookFd,
                    uint64_t bookOffset)
{
    // No allocation: a signal handler undoing a change calls this.
    char buffer[kCopyPiece];
    int error = 0;
    for (uint64_t done = 0; error == 0 && done < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, size - done));
        size_t got = 0;
        error = sys::preadAll(journalFd, buffer, want, static_cast<off_t>(segment.inJournal + from + done), got);
        if (error == 0 && got != want) error = EIO;
        if (error == 0) error = sys::pwriteAll(bookFd, buffer, want, static_cast<off_t>(bookOffset + done));
        done += want;
    }
    return error;
}

int commitJournal(int bookFd, const std::string& journalName)
{
    if (sys::fdatasync(bookFd) != 0) return errno;
    return removeJournal(journalName.c_str());
}

void removeBookIfStillEmpty(int bookFd, const char* bookName)
{
    struct stat opened {}, named {};
    if (sys::fstat(bookFd, &opened) != 0 || opened.st_size != 0) return;
    if (sys::stat(bookName, &named) != 0) return;
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
    if (sys::unlink(bookName) == 0) sys::syncFolderOf(bookName);
}

int rollBack(int bookFd, const char* bookName, const char* journalName, const BookJournal& journal)
{
    for (const BookJournal::Segment& segment : journal.segments) {
        // A segment still in the book when the journal was not yet whole: nothing of the
        // book was changed yet.
        const int error =
            segment.inBook ? segment.inJournal == 0 ? 0
                                                    : copyFromJournal(journal.openFd, segment, 0, segment.inBook,
                                                                      bookFd, segment.offset)
                           : sys::pwriteAll(bookFd, segment.bytes.data(), segment.bytes.size(),
                                            static_cast<off_t>(segment.offset));
        if (error != 0) return error;
    }
    if (sys::ftruncate(bookFd, static_cast<off_t>(journal.length)) != 0) return errno;
    if (sys::fdatasync(bookFd) != 0) return errno;
    if (const int error = removeJournal(journalName)) return error;
    // After the journal, never before: killed in between, an empty book is left, which
    // reads as none; a journal left without its book would undo the next book made.
    if (journal.bookCreated) removeBookIfStillEmpty(bookFd, bookName);
    return 0;
}

bool journalFits(uint64_t bookSize, const BookJournal& journal)
{
    if (journal.length <= bookSize) return true;
    // A change that moved records up and cut the book kept every byte from the first
    // moved record to the old end: any length from there on is its doing.
    for (const BookJournal::Segment& segment : journal.segments)
        if (segment.offset + segment.size() == journal.length && segment.offset <= bookSize) return true;
    return false;
}

static bool fitsOpenBook(int bookFd, const BookJournal& journal)
{
    struct stat st {};
    return sys::fstat(bookFd, &st) == 0 && journalFits(static_cast<uint64_t>(st.st_size), journal);
}

int recoverBook(int bookFd, const char* bookName, bool mayRemoveBook)
{
    const std::string name = journalNameOf(bookName);
    BookJournal journal;
    int error = 0;
    const BookJournal::State state = readJournal(name, journal, error);
    journal.bookCreated = journal.bookCreated && mayRemoveBook;
    switch (state) {
    case BookJournal::State::Absent: return error;
    case BookJournal::State::Foreign: return EEXIST;
    case BookJournal::State::Torn: return removeJournal(name.c_str());
    case BookJournal::State::Valid:
        if (!fitsOpenBook(bookFd, journal)) return removeJournal(name.c_str());
        return rollBack(bookFd, bookName, name.c_str(), journal);
    }
    return 0;
}

static_assert(kContentProbeSize % kRecordSize == 0);

std::string bookContentProblem(const char* firstBytes, size_t count, uint64_t fileSize)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(firstBytes);
    auto startsWith = [&](std::initializer_list<unsigned char> mark) {
        return count >= mark.size() && std::equal(mark.begin(), mark.end(), bytes);
    };
    if (startsWith({0xEF, 0xBB, 0xBF}) || startsWith({0xFF, 0xFE}) || startsWith({0xFE, 0xFF}))
        return _("он начинается с метки порядка байтов, как текст");
    // A name may hold any byte but zero, a line break too when another program wrote it,
    // so one entry proves nothing. What a book cannot show is a run of records without
    // the zero bytes that end their names and phones and fill a small age: text has none.
    // A file shorter than a record holds no entry to keep: it is a torn first record,
    // unless it has lines, and then it is text that an addition would cut off.
    if (std::memchr(bytes, 0, count)) return {};
    const bool wholeRecord = count >= kRecordSize && fileSize >= kRecordSize;
    const bool lines = std::memchr(bytes, '\n', count) || std::memchr(bytes, '\r', count);
    if (!wholeRecord && !lines) return {};
    // A full name, a full phone and a negative age: the one record with no zero byte.
    bool allFull = wholeRecord;
    for (size_t at = kRecordSize - 1; allFull && at < count; at += kRecordSize) allFull = bytes[at] == 0xFF;
    if (allFull) return {};
    const size_t firstRecord = std::min(count, kRecordSize);
    if (std::memchr(bytes, '\n', firstRecord) || std::memchr(bytes, '\r', firstRecord))
        return _("в нём строки текста (vCard, CSV или другой текст)");
    return _("в его первых записях нет ни одного нулевого байта, как в тексте");
}
