#include "MemoryFile.h"

#include "Translation.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

MemoryFile::MemoryFile(std::string_view bytes)
{
    fd_ = ::memfd_create("notebook-text", MFD_CLOEXEC);
    if (fd_ < 0) throw EInOutError(textf("Не удалось создать файл в памяти: %s", {std::strerror(errno)}));
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd_);
            throw EInOutError(textf("Не удалось записать файл в памяти: %s", {std::strerror(error)}));
        }
        done += static_cast<size_t>(n);
    }
    name_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile()
{
    ::close(fd_);
}
