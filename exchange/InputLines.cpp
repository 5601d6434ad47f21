#include "InputLines.h"

#include "runtime/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBlockBytes = 1 << 20;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

} // namespace

InputLines::InputLines(std::string name) : name_(std::move(name)), buffer_(kBlockBytes)
{
    if (name_ == "-") return;
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(errno);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<size_t>(st.st_size);
}

InputLines::~InputLines()
{
    if (fd_ > 0) ::close(fd_);
}

void InputLines::fail(int error)
{
    throw EInOutError("Не удалось прочитать файл " + name_ + ": " + std::strerror(error));
}

// Reads more after what is left, keeping the line given out last; false when the file
// has no more.
bool InputLines::fill()
{
    if (atEnd_) return false;
    if (lineBegin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + lineBegin_, end_ - lineBegin_);
        begin_ -= lineBegin_;
        end_ -= lineBegin_;
        lineBegin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a very long line
    const size_t before = end_;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) {
            atEnd_ = true;
            break;
        }
        end_ += static_cast<size_t>(n);
        if (started_ || end_ >= 3) break;  // too little yet to tell a byte-order mark
    }
    if (!started_) {
        started_ = true;
        if (end_ >= 3 && std::memcmp(buffer_.data(), kByteOrderMark, 3) == 0) begin_ = 3;
    }
    return end_ > before;
}

bool InputLines::next(std::string_view& line)
{
    // The mark can only be at the very start, before the first line.
    if (!started_) fill();
    lineBegin_ = begin_;
    size_t searched = begin_;
    for (;;) {
        const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        if (lf) {
            const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
            lineLength_ = at - lineBegin_;
            begin_ = at + 1;
            break;
        }
        const size_t scanned = end_ - lineBegin_;
        if (!fill()) {
            if (begin_ == end_) return false;
            lineLength_ = end_ - lineBegin_;  // the last line, without a line end
            begin_ = end_;
            break;
        }
        searched = lineBegin_ + scanned;
    }
    if (lineLength_ > 0 && buffer_[lineBegin_ + lineLength_ - 1] == '\r') --lineLength_;
    ++number_;
    line = this->line();
    return true;
}

int InputLines::peekByte()
{
    if (begin_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[begin_]);
}
