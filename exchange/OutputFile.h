#pragma once
// Where an export goes: the standard output, or a file that is written under a temporary
// name in the same folder and renamed over the target only when complete, so that an
// existing file is never left half-written. The new file keeps the mode of the one it
// replaces (and its group, where the system allows), or takes the usual mode less the
// umask when there was none. Until the commit, an interruption caught through
// runtime/Interruption.h removes the temporary file before the process ends.

#include "text/TextBuffer.h"

#include <string>

class OutputFile {
public:
    // An empty name is the standard output. Throws EInOutError naming the file when the
    // temporary file cannot be made.
    explicit OutputFile(std::string name);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the bytes and empties the buffer. Throws EInOutError naming the file.
    void write(TextBuffer& buffer);
    // Puts the file in place, synced, and its name in the folder synced too, so that what
    // the command then reports as written stays written after a crash. On failure the
    // temporary file is removed, the target left as it was, and EInOutError says why.
    // Interruptions wait from the commit on (beginCommit), in a command to its exit, so
    // that a finished export is never reported as interrupted.
    void commit();

    // The name errors give: the file's, or "стандартный вывод".
    const std::string& displayName() const { return displayName_; }

private:
    // what is a sentence with the output's name and the reason in it, in that order.
    [[noreturn]] void fail(const char* what, int error);
    // Removes the temporary file and disarms the undo that would remove it.
    void dropTemporary();

    std::string name_, temporary_, displayName_;
    int fd_ = 1;
};
