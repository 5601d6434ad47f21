#include "SystemCalls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

namespace sys {
namespace {

uint64_t callCount = 0;
uint64_t faultAt = 0;  // the call number that misbehaves; 0: none
Fault faultKind = Fault::None;
int faultError = EIO;

// Counts the call and says whether it must fail; kills the process when so told.
bool faulted()
{
    ++callCount;
    if (faultAt == 0 || callCount != faultAt) return false;
    if (faultKind == Fault::Kill) ::kill(::getpid(), SIGKILL);
    errno = faultError;
    return true;
}

template <class Call>
auto retried(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

} // namespace

int open(const char* path, int flags, mode_t mode)
{
    if (faulted()) return -1;
    return retried([&] { return ::open(path, flags, mode); });
}

int close(int fd)
{
    if (faulted()) {
        ::close(fd);  // a failed close still releases the descriptor
        return -1;
    }
    // After EINTR the descriptor is already gone on Linux: never close it twice.
    return ::close(fd);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (faulted()) return -1;
    return retried([&] { return ::read(fd, buffer, size); });
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (faulted()) return -1;
    return retried([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (faulted()) return -1;
    return retried([&] { return ::write(fd, data, size); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    if (faulted()) return -1;
    return retried([&] { return ::pwrite(fd, data, size, offset); });
}

int fstat(int fd, struct stat* st)
{
    if (faulted()) return -1;
    return ::fstat(fd, st);
}

int stat(const char* path, struct stat* st)
{
    if (faulted()) return -1;
    return ::stat(path, st);
}

int fsync(int fd)
{
    if (faulted()) return -1;
    return retried([&] { return ::fsync(fd); });
}

int fdatasync(int fd)
{
    if (faulted()) return -1;
    return retried([&] { return ::fdatasync(fd); });
}

int ftruncate(int fd, off_t length)
{
    if (faulted()) return -1;
    return retried([&] { return ::ftruncate(fd, length); });
}

int rename(const char* from, const char* to)
{
    if (faulted()) return -1;
    return ::rename(from, to);
}

int unlink(const char* path)
{
    if (faulted()) return -1;
    return ::unlink(path);
}

int flock(int fd, int operation)
{
    if (faulted()) return -1;
    return ::flock(fd, operation);
}

int fchmod(int fd, mode_t mode)
{
    if (faulted()) return -1;
    return ::fchmod(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (faulted()) return -1;
    return ::fchown(fd, owner, group);
}

int mkostemp(char* pattern, int flags)
{
    if (faulted()) return -1;
    return retried([&] { return ::mkostemp(pattern, flags); });
}

int mkdir(const char* path, mode_t mode)
{
    if (faulted()) return -1;
    return retried([&] { return ::mkdir(path, mode); });
}

int syncfs(int fd)
{
    if (faulted()) return -1;
    return retried([&] { return ::syncfs(fd); });
}

pid_t fork()
{
    if (faulted()) return -1;
    return ::fork();
}

int execvp(const char* file, char* const argv[])
{
    if (faulted()) return -1;
    return ::execvp(file, argv);
}

int setpgid(pid_t pid, pid_t group)
{
    if (faulted()) return -1;
    return ::setpgid(pid, group);
}

int kill(pid_t pid, int signal)
{
    if (faulted()) return -1;
    return ::kill(pid, signal);
}

int killpg(pid_t group, int signal)
{
    if (faulted()) return -1;
    return ::killpg(group, signal);
}

pid_t waitpid(pid_t pid, int* status, int options)
{
    if (faulted()) return -1;
    return retried([&] { return ::waitpid(pid, status, options); });
}

pid_t waitpidFor(pid_t pid, int* status, int milliseconds)
{
    // Polled rather than waited for with an alarm: no signal or timer of the program's
    // is touched, and a handler may call it.
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t giveUp = now.tv_sec * 1000 + now.tv_nsec / 1000000 + milliseconds;
    for (long pause = 1;; pause = pause < 50 ? pause * 2 : 50) {
        const pid_t done = sys::waitpid(pid, status, WNOHANG);
        if (done != 0) return done;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000 + now.tv_nsec / 1000000 >= giveUp) return 0;
        const timespec nap{0, pause * 1000000};
        ::nanosleep(&nap, nullptr);
    }
}

pid_t tcgetpgrp(int fd)
{
    if (faulted()) return -1;
    return ::tcgetpgrp(fd);
}

int tcsetpgrp(int fd, pid_t group)
{
    if (faulted()) return -1;
    sigset_t ttou, saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &saved);
    const int result = retried([&] { return ::tcsetpgrp(fd, group); });
    const int error = errno;
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return result;
}

int syncFolderOf(const char* path)
{
    // No allocation: a signal handler undoing a change calls this.
    char folder[4096];
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(folder, ".");
    } else {
        const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
        if (length >= sizeof folder) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int fd = sys::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int synced = sys::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

int writeAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = sys::write(fd, bytes, size);
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int pwriteAll(int fd, const void* data, size_t size, off_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = sys::pwrite(fd, bytes, size, offset);
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int preadAll(int fd, void* buffer, size_t size, off_t offset, size_t& got)
{
    char* bytes = static_cast<char*>(buffer);
    got = 0;
    while (got < size) {
        const ssize_t n = sys::pread(fd, bytes + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

void injectFault(uint64_t calls, Fault fault, int error)
{
    faultAt = calls == 0 || fault == Fault::None ? 0 : callCount + calls;
    faultKind = fault;
    faultError = error;
}

uint64_t callsMade()
{
    return callCount;
}

} // namespace sys
