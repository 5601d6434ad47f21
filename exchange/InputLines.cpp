#include "InputLines.h"

#include "runtime/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kBlockBytes = 1 << 20;

} // namespace

InputLines::InputLines(std::string name) : name_(std::move(name)), buffer_(kBlockBytes)
{
    if (name_ == "-") return;
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(errno);
}

InputLines::~InputLines()
{
    if (fd_ > 0) ::close(fd_);
}

void InputLines::fail(int error)
{
    throw EInOutError("Не удалось прочитать файл " + name_ + ": " + std::strerror(error));
}

// Reads more after what is left; false when the file has no more.
bool InputLines::fill()
{
    if (atEnd_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // one very long line
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) {
            atEnd_ = true;
            return false;
        }
        end_ += static_cast<size_t>(n);
        // The mark can only be at the very start, before any line was given out.
        if (!started_ && end_ >= 3) {
            started_ = true;
            if (std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
        }
        return true;
    }
}

bool InputLines::readLine(std::string& line)
{
    size_t searched = begin_;
    for (;;) {
        const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        if (lf) {
            const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
            size_t length = at - begin_;
            if (length > 0 && buffer_[at - 1] == '\r') --length;
            line.assign(buffer_.data() + begin_, length);
            begin_ = at + 1;
            started_ = true;
            return true;
        }
        const size_t scanned = end_ - begin_;
        if (!fill()) break;
        searched = begin_ + scanned;
    }
    // A short file of fewer than three bytes never got to the check of its start.
    if (!started_) {
        started_ = true;
        if (end_ - begin_ == 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0)
            begin_ = end_;
    }
    if (begin_ == end_) return false;
    // The last line, without a line end.
    size_t length = end_ - begin_;
    if (buffer_[end_ - 1] == '\r') --length;
    line.assign(buffer_.data() + begin_, length);
    begin_ = end_;
    return true;
}

bool InputLines::next(std::string& line)
{
    if (holding_) {
        line.swap(held_);
        holding_ = false;
        number_ = read_;
        return true;
    }
    if (!readLine(line)) return false;
    ++read_;
    number_ = read_;
    return true;
}

const std::string* InputLines::peek()
{
    if (!holding_) {
        if (!readLine(held_)) return nullptr;
        holding_ = true;
        ++read_;
    }
    return &held_;
}
