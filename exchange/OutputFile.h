#pragma once
// Where an export goes: the standard output, or a file that is written under a temporary
// name in the same folder and renamed over the target only when complete, so that an
// existing file is never left half-written.

#include "TextBuffer.h"

#include <string>

class OutputFile {
public:
    // An empty name is the standard output.
    explicit OutputFile(std::string name);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the bytes and empties the buffer. Throws EInOutError naming the file.
    void write(TextBuffer& buffer);
    // Puts the file in place.
    void commit();

    // The name errors give: the file's, or "стандартный вывод".
    const std::string& displayName() const { return displayName_; }

private:
    [[noreturn]] void fail(const char* what, int error);

    std::string name_, temporary_, displayName_;
    int fd_ = 1;
};
