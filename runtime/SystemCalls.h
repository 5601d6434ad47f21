#pragma once
// The one seam between the program's files and the system: every open, read, write,
// sync, truncate, rename, unlink, lock and folder sync of the book, its journal and the
// exchange's files goes through here. Each call behaves as the system's (a result of -1
// with errno set on failure) and retries EINTR itself where the system's call may be
// interrupted before doing anything.
//
// A test can make the Nth call from now fail with an error, or kill the process just
// before it, to see what every opener finds after a crash at that point.

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace sys {

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t size);
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t write(int fd, const void* data, size_t size);
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
int fstat(int fd, struct stat* st);
int stat(const char* path, struct stat* st);
int fsync(int fd);
int fdatasync(int fd);
int ftruncate(int fd, off_t length);
int rename(const char* from, const char* to);
int unlink(const char* path);
int flock(int fd, int operation);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t owner, gid_t group);
int mkostemp(char* pattern, int flags);
int mkdir(const char* path, mode_t mode);
// Writes out everything of the file system the descriptor is on: one call for many files.
int syncfs(int fd);

// Processes: a command the program runs for the user, in a process group of its own.
pid_t fork();
int execvp(const char* file, char* const argv[]);
int setpgid(pid_t pid, pid_t group);
int kill(pid_t pid, int signal);
int killpg(pid_t group, int signal);
pid_t waitpid(pid_t pid, int* status, int options);
// Waits for the child to end, no longer than the bound: the child's pid when it ended
// (its status in *status), 0 when the bound came first, -1 with errno on failure.
// Async-signal-safe: an interruption's handler stops a command with it.
pid_t waitpidFor(pid_t pid, int* status, int milliseconds);
// The terminal's foreground process group, and setting it. The setting holds SIGTTOU
// back, so that a program in the background takes the terminal back from a command it
// gave it to. Async-signal-safe.
pid_t tcgetpgrp(int fd);
int tcsetpgrp(int fd, pid_t group);

// Syncs the folder that holds the path, so that a file created, renamed or removed
// there stays so after a power loss. Async-signal-safe.
int syncFolderOf(const char* path);

// Writes or reads all of it, going on after short transfers; the error, or 0.
int writeAll(int fd, const void* data, size_t size);
int pwriteAll(int fd, const void* data, size_t size, off_t offset);
int preadAll(int fd, void* buffer, size_t size, off_t offset, size_t& got);

// For tests: what the call `calls` calls from now does instead (0 clears it).
enum class Fault { None, Fail, Kill };
void injectFault(uint64_t calls, Fault fault, int error = 5 /* EIO */);
// How many calls were made since the process started; a test counts a run's calls.
uint64_t callsMade();

} // namespace sys
