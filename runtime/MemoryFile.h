#pragma once
// Bytes held in a file of memory (memfd), with a name that opens it, for a reader that
// reads files by name: a text made in memory read back the way a file on disk is read.
// Nothing of it reaches a disk, so it is no call of the seam (SystemCalls.h) to fault or
// to crash: those stand for what the system does with the files the program keeps.

#include "SysUtils.h"

#include <string>
#include <string_view>

class MemoryFile {
public:
    // Throws EInOutError when the system gives no memory file.
    explicit MemoryFile(std::string_view bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // "/proc/self/fd/N": opens the bytes from the start, as long as this object lives.
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};
