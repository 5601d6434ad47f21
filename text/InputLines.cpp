#include "InputLines.h"

#include "runtime/SysUtils.h"
#include "runtime/SystemCalls.h"
#include "runtime/Translation.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kBlockBytes = 1 << 20;
// Room a decoded character may need: four bytes of UTF-8.
constexpr size_t kLongestCharacter = 4;
// How much of the start is looked at for the zero bytes of UTF-16.
constexpr size_t kSniffBytes = 4096;

struct Mark {
    std::string_view bytes;
    const char* encoding;  // nullptr: UTF-8, the text as it stands
};

using namespace std::string_view_literals;

// UTF-32LE's mark before UTF-16LE's, which it starts with.
constexpr Mark kMarks[] = {
    {"\xEF\xBB\xBF"sv, nullptr},
    {"\xFF\xFE\0\0"sv, "UTF-32LE"},
    {"\0\0\xFE\xFF"sv, "UTF-32BE"},
    {"\xFF\xFE"sv, "UTF-16LE"},
    {"\xFE\xFF"sv, "UTF-16BE"},
};

// UTF-16 without a mark, told by its zero bytes: each Latin letter, digit, blank and
// line end has one as its high byte, while text in any 8-bit encoding has none. Many
// zeros in the high half of the pairs and next to none in the low half say UTF-16 of
// that order; nullptr when the start does not look so, or when it is the whole file and
// its length is odd.
const char* utf16ByZeros(std::string_view start, bool wholeFile)
{
    if (wholeFile && start.size() % 2 != 0) return nullptr;
    const size_t pairs = std::min(start.size(), kSniffBytes) / 2;
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i < pairs; ++i) {
        evenZeros += start[2 * i] == '\0';
        oddZeros += start[2 * i + 1] == '\0';
    }
    const auto looksLike = [pairs](size_t highZeros, size_t lowZeros) {
        return highZeros >= 2 && highZeros * 8 >= pairs && lowZeros * 8 <= highZeros;
    };
    if (looksLike(oddZeros, evenZeros)) return "UTF-16LE";
    if (looksLike(evenZeros, oddZeros)) return "UTF-16BE";
    return nullptr;
}

} // namespace

// The file's own bytes, waiting to be decoded into the buffer of lines.
struct InputLines::Decoder {
    iconv_t cd;
    std::vector<char> raw = std::vector<char>(kBlockBytes);
    size_t begin = 0, end = 0;
    bool atEnd = false;  // the file has no more

    explicit Decoder(iconv_t cd) : cd(cd) {}
    ~Decoder() { ::iconv_close(cd); }
};

InputLines::InputLines(std::string name) : name_(std::move(name)), buffer_(kBlockBytes)
{
    if (name_ != "-") {
        fd_ = sys::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) fail(errno);
    }
    struct stat st {};
    if (sys::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        regular_ = true;
        unstored_ = st.st_blocks == 0;
        // The standard input may be a file another program has read a part of already.
        origin_ = std::max<int64_t>(::lseek(fd_, 0, SEEK_CUR), 0);
        size_ = static_cast<size_t>(std::max<int64_t>(st.st_size - origin_, 0));
    }
    try {
        start();
    } catch (...) {
        if (fd_ > 0) sys::close(fd_);  // no destructor runs for what is not constructed
        throw;
    }
}

InputLines::~InputLines()
{
    if (fd_ > 0) sys::close(fd_);
}

void InputLines::fail(int error) const
{
    throw EInOutError(textf("Не удалось прочитать файл %s: %s", {name_, std::strerror(error)}));
}

// The line being read when the decoded text ran out holds what stopped it.
void InputLines::failUnreadable() const
{
    const std::string line = IntToStr(static_cast<int64_t>(number_ + 1));
    throw EUnreadableText(broken_ == Broken::cut
                              ? textf("Не удалось прочитать файл %s: строка %s обрывается посреди символа %s",
                                      {name_, line, decodedFrom_})
                              : textf("Не удалось прочитать файл %s: строка %s не читается как текст %s",
                                      {name_, line, decodedFrom_}));
}

void InputLines::failTooLong() const
{
    throw EUnreadableText(textf("Не удалось прочитать файл %s: строка %s длиннее %s МиБ; это не похоже на файл "
                                "vCard или CSV",
                                {name_, IntToStr(static_cast<int64_t>(number_ + 1)),
                                 IntToStr(static_cast<int64_t>(kLongestLine >> 20))}));
}

size_t InputLines::readSome(char* to, size_t room)
{
    const ssize_t n = sys::read(fd_, to, room);
    if (n < 0) fail(errno);
    return static_cast<size_t>(n);
}

size_t InputLines::readAt(uint64_t offset, char* to, size_t length) const
{
    size_t done = 0;
    const int error = sys::preadAll(fd_, to, length, static_cast<off_t>(static_cast<uint64_t>(origin_) + offset), done);
    if (error != 0) fail(error);
    return done;
}

// Reads the first block whole (or the whole file when it is smaller), so that a pipe's
// text is there to be looked at as much as a file's, and tells the encoding by its start.
void InputLines::start()
{
    while (end_ < buffer_.size()) {
        const size_t n = readSome(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) {
            atEnd_ = true;
            break;
        }
        end_ += n;
    }
    const std::string_view start(buffer_.data(), end_);
    head_.assign(start.substr(0, kHeadBytes));
    // A file the system stores nothing for (made with truncate, or allocated and never
    // written) reads as NUL bytes however large it is, and holds no text: it has no
    // lines, and is not read through. Its first block is read all the same, as a file
    // whose few bytes live in its inode has no blocks either.
    if (unstored_ && std::all_of(start.begin(), start.end(), [](char c) { return c == '\0'; })) {
        end_ = 0;
        atEnd_ = true;
        return;
    }
    for (const Mark& mark : kMarks) {
        if (!start.starts_with(mark.bytes)) continue;
        utf8ByMark_ = true;
        if (mark.encoding) decodeFrom(mark.encoding, mark.bytes.size());
        else begin_ = lineBegin_ = mark.bytes.size();
        return;
    }
    if (const char* encoding = utf16ByZeros(start, atEnd_)) {
        utf8ByMark_ = true;
        decodeFrom(encoding, 0);
    }
}

// From here on the buffer holds the text decoded; what was read is the decoder's.
void InputLines::decodeFrom(const char* encoding, size_t markLength)
{
    decodedFrom_ = encoding;
    const iconv_t cd = ::iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EInOutError(textf("Не удалось прочитать файл %s: его текст в кодировке %s, а её эта система не читает (%s)",
                                {name_, decodedFrom_, std::strerror(errno)}));
    decoder_ = std::make_unique<Decoder>(cd);
    decoder_->end = end_ - markLength;
    std::memcpy(decoder_->raw.data(), buffer_.data() + markLength, decoder_->end);
    decoder_->atEnd = atEnd_;
    begin_ = end_ = lineBegin_ = 0;
    atEnd_ = false;
    fill();
}

// Decodes what was read into room bytes at to, reading more as needed; 0 when the text
// has no more, or when it stops at what is not text (then broken_ says why).
size_t InputLines::decode(char* to, size_t room)
{
    Decoder& d = *decoder_;
    char* out = to;
    size_t outLeft = room;
    for (;;) {
        if (d.begin < d.end) {
            char* in = d.raw.data() + d.begin;
            size_t inLeft = d.end - d.begin;
            const bool failed = ::iconv(d.cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1);
            const int error = failed ? errno : 0;
            d.begin = d.end - inLeft;
            if (error == EILSEQ) {
                broken_ = Broken::invalid;
                return static_cast<size_t>(out - to);
            }
            // E2BIG: the room is full; EINVAL: a character the read cut waits for its rest.
            if (out > to) return static_cast<size_t>(out - to);
        }
        if (d.atEnd) {
            if (d.begin < d.end) broken_ = Broken::cut;
            return 0;
        }
        d.end -= d.begin;
        std::memmove(d.raw.data(), d.raw.data() + d.begin, d.end);
        d.begin = 0;
        const size_t n = readSome(d.raw.data() + d.end, d.raw.size() - d.end);
        if (n == 0) d.atEnd = true;
        d.end += n;
    }
}

// Reads more after what is left, keeping the line given out last; false when the file
// has no more.
bool InputLines::fill()
{
    if (atEnd_) return false;
    if (lineBegin_ > 0) {
        const size_t shift = lineBegin_;
        std::memmove(buffer_.data(), buffer_.data() + shift, end_ - shift);
        begin_ -= shift;
        end_ -= shift;
        lineBegin_ = 0;
    }
    // What is read of the line that has not ended yet, with the first bytes of its line
    // end (nothing when peekByte() asks).
    if (end_ - begin_ > kLongestLine + 2) failTooLong();
    if (buffer_.size() - end_ < kLongestCharacter)  // a very long line
        buffer_.resize(std::min(buffer_.size() * 2, kLongestLine + kBlockBytes));
    char* const to = buffer_.data() + end_;
    const size_t room = buffer_.size() - end_;
    const size_t n = !decoder_ ? readSome(to, room) : broken_ == Broken::no ? decode(to, room) : 0;
    if (n == 0) {
        atEnd_ = true;
        return false;
    }
    end_ += n;
    return true;
}

// The first CR or LF at or after from, or end_. Sixteen bytes at a time: a line is
// searched once, and most lines end within two such steps.
size_t InputLines::nextLineEnd(size_t from) const
{
    const char* const data = buffer_.data();
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; from + 16 <= end_; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (ends != 0) return from + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(ends)));
    }
#endif
    for (; from < end_; ++from)
        if (data[from] == '\n' || data[from] == '\r') return from;
    return end_;
}

// How many bytes the line end at `at` takes: LF, CR LF, CR CR LF, or a CR alone.
size_t InputLines::lineEndLength(size_t at) const
{
    if (buffer_[at] == '\n') return 1;
    if (at + 1 < end_ && buffer_[at + 1] == '\n') return 2;
    if (at + 2 < end_ && buffer_[at + 1] == '\r' && buffer_[at + 2] == '\n') return 3;
    return 1;
}

bool InputLines::next(std::string_view& line)
{
    lineBegin_ = begin_;
    size_t from = begin_;
    for (;;) {
        const size_t at = nextLineEnd(from);
        // After a CR, two more bytes tell which line end it starts; at the end of the
        // file, what there is.
        if (at < end_ && (buffer_[at] == '\n' || end_ - at >= 3 || atEnd_)) {
            lineLength_ = at - lineBegin_;
            if (lineLength_ > kLongestLine) failTooLong();
            lineEndLength_ = buffer_[at] == '\n' ? 1 : lineEndLength(at);
            begin_ = at + lineEndLength_;
            break;
        }
        if (at == end_ && atEnd_) {
            if (broken_ != Broken::no) failUnreadable();
            if (lineBegin_ == end_) return false;
            lineLength_ = end_ - lineBegin_;  // the last line, without a line end
            if (lineLength_ > kLongestLine) failTooLong();
            lineEndLength_ = 0;
            begin_ = end_;
            break;
        }
        // What is searched stays searched: fill() moves the line to the buffer's start.
        const size_t searched = at - lineBegin_;
        fill();  // at the end of the file, atEnd_ tells the next round so
        from = lineBegin_ + searched;
    }
    ++number_;
    line = this->line();
    return true;
}

int InputLines::peekByte()
{
    if (begin_ == end_ && !fill()) {
        if (broken_ != Broken::no) failUnreadable();
        return -1;
    }
    return static_cast<unsigned char>(buffer_[begin_]);
}
