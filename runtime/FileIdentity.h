#pragma once
// The file itself, whatever name reaches it: device and inode after following links, so
// that links, hard links and other spellings of a name all come to the same. The guards
// that keep the book from being taken for another file (an import's input, an export's
// output) compare these, never names.

#include <sys/types.h>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;  // false: there is no such file (or it cannot be looked at)
    bool operator==(const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

FileIdentity identityOf(const char* name);
FileIdentity identityOf(int fd);
