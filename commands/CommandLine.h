#pragma once
// What the exchange commands do alike: the start, --version and the usage errors.

#include <string>

// Exit codes: done, bad input (the files or the book), bad usage (the command line).
inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitBadUsage = 2;

// A file-size limit (ulimit -f) must end in an error message, not a silent kill:
// with SIGXFSZ ignored the write that crosses it fails with EFBIG.
void prepareProcess();

void printVersion(const char* program);

// Says what is wrong with the command line and where to look, then exits with kExitBadUsage.
[[noreturn]] void usageError(const char* program, const std::string& message);

// What getopt_long's answer ':' (no value) or '?' (unknown) means, in words. optopt is
// the short option it stopped at (0 for a long one), argument the word on the command line.
std::string optionError(int answer, int optopt, const char* argument);
