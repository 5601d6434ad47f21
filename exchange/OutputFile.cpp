#include "OutputFile.h"

#include "runtime/SysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputFile::OutputFile(std::string name) : name_(std::move(name))
{
    if (name_.empty()) {
        displayName_ = "стандартный вывод";
        return;
    }
    displayName_ = name_;
    // A device or a pipe named as the output (/dev/stdout) is written to as it is: only a
    // file can be replaced, and a device must never be.
    struct stat st {};
    if (::stat(name_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        fd_ = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) fail("Не удалось открыть для записи", errno);
        return;
    }
    const size_t slash = name_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
    temporary_ = folder + ".notebook-export-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        fail("Не удалось создать временный файл рядом с", errno);
    }
    // mkostemp makes it private; the export gets the mode any new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

OutputFile::~OutputFile()
{
    if (fd_ > 2) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(const char* what, int error)
{
    throw EInOutError(std::string(what) + " " + displayName_ + ": " + std::strerror(error));
}

void OutputFile::write(TextBuffer& buffer)
{
    const char* data = buffer.view().data();
    size_t size = buffer.size();
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Не удалось записать", errno);
        data += n;
        size -= static_cast<size_t>(n);
    }
    buffer.clear();
}

void OutputFile::commit()
{
    if (temporary_.empty()) return;
    // No fsync: it would cost more than the whole export, and the export can always be
    // made again from the book. The rename is what keeps a reader from ever seeing a
    // half-written file.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        fail("Не удалось записать", error);
    }
    if (::rename(temporary_.c_str(), name_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        fail("Не удалось заменить файл", error);
    }
    temporary_.clear();
}
