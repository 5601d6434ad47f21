#pragma once
// What the tests of notebook-export and notebook-import share: a fresh folder, the two
// commands, and records written from readable (UTF-8) text.

#include "Bytes.h"
#include "Charsets.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <stdexcept>

inline CommandResult exportBook(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0)
{
    return runCommand(EXPORT_COMMAND, args, fileSizeLimit);
}
inline CommandResult importFiles(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0)
{
    return runCommand(IMPORT_COMMAND, args, fileSizeLimit);
}

// The Windows-1251 bytes of UTF-8 text.
inline std::string windows1251(const std::string& utf8)
{
    return inCharset("CP1251", utf8);
}

// The 80 bytes of an entry given in UTF-8.
inline std::string entry(const std::string& name, const std::string& phone, int32_t age)
{
    return recordBytes(windows1251(name), windows1251(phone), age);
}

inline std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The names in the folder, for catching a temporary file left behind.
inline std::vector<std::string> folderNames()
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator("."))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test runs in a fresh folder of its own, where the book is NoteBook.dat.
using Exchange = InTempDir;
