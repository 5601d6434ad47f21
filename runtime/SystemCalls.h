#pragma once
// The one seam between the program's files and the system: every open, read, write,
// sync, truncate, rename, unlink, lock and folder sync of the book, its journal and the
// exchange's files goes through here. Each call behaves as the system's (a result of -1
// with errno set on failure) and retries EINTR itself where the system's call may be
// interrupted before doing anything.
//
// A test can make the Nth call from now fail with an error, kill the process just
// before it, or stop the machine there (a power cut, a kernel crash), to see what every
// opener finds afterwards.
//
// The machine's stop keeps of what was not yet durable what a disk could have kept.
// Only while it is armed, the seam notes, per file (known by device and inode), the bytes
// of every 4 KiB block as they were at the file's last sync, taken before the first write
// or truncation to touch the block, and the file's length then; and every name created
// (open with O_CREAT, mkostemp, mkdir), renamed over or removed since its folder was last
// synced, with a copy of the file a rename or unlink took away, as last synced. An fsync
// or fdatasync of a file makes its bytes and length durable, of a folder its names;
// syncfs does both for everything on that file system. At the chosen call, before it runs,
// the pattern (injectCrash) decides for each block not yet durable whether it stays,
// goes back to its old bytes, or (the block written last) is torn at a 512-byte sector;
// for each file whether its length stays or goes back; and how many of the name changes
// not yet durable stay, in the order they were made (a file system's journal keeps a
// prefix of them), the rest undone last first: a created file vanishes, a renamed one
// goes back under its old name and the file it replaced comes back, a removed file comes
// back. Then the process ends at once with SIGKILL, and the next opener finds the files
// as after a power cut.
// Its limits: what was there when the crash was armed counts as durable; a lost block past
// the synced length reads as zeros (file systems that show stale bytes of other files
// there are not modelled); metadata other than length and names (mode, owner, times) is
// not modelled; a file is written back through a descriptor of its own, so it must stay
// readable and writable by the process; a folder's creation undone takes everything made
// in it; a rename across folders is made durable by either folder's sync; O_TRUNC at open
// is not modelled. Unarmed, a call pays one test of a pointer for all this; armed, the
// seam allocates, so a crash must not be armed for code that calls it from a signal
// handler.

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

// For tests: what the call `calls` calls from now does instead (0 clears it, and any
// crash armed). Fault::Crash here arms crashPattern 0.
enum class Fault { None, Fail, Kill, Crash };
void injectFault(uint64_t calls, Fault fault, int error = 5 /* EIO */);

// The machine stops just before the call `calls` calls from now; what it keeps of what
// was not durable is the pattern's choice:
// 0: everything (as a killed process: the page cache is written out);
// 1: nothing: every block, length and name back as last synced;
// 2: blocks kept and lost in turn from the first kept, the last one torn; lengths kept;
//    every name change undone;
// 3: blocks lost and kept in turn from the first lost; lengths back; every name kept;
// 4 and on: each block, tear and length by chance, and a prefix of the name changes by
//    chance, all drawn from the pattern's number as a seed.
void injectCrash(uint64_t calls, uint32_t pattern);
inline constexpr uint32_t kFixedCrashPatterns = 4;
// How many calls were made since the process started; a test counts a run's calls.
uint64_t callsMade();

} // namespace sys
