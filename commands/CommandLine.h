#pragma once
// What the commands do alike: the start, --version, the usage errors and the
// end, where the standard output is checked.

#include <string>

struct option;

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

// What getopt_long's answer ':' (no value) or '?' (unknown, or a value given to an option
// that takes none) means, in words, naming the option at fault as the user wrote it.
// Call it right after that answer: it reads optopt and optind. Each long option's val
// must be its short letter.
std::string optionError(int answer, const option* options, char* const* argv);


// Ends the command: writes out and closes the standard output, and when that fails says
// so ("Не удалось записать стандартный вывод: reason", then afterwards, if given, what
// was done all the same) and returns failedCode instead of code: kExitBadInput, or the
// status of trouble of a command whose 1 means something else (notebook-find's "none found").
int finishOutput(const char* program, int code, const std::string& afterwards = {},
                 int failedCode = kExitBadInput);
