#pragma once
// What a test of the book's writes looks at afterwards: the bytes every reader hands out,
// and the message of a failed step.

#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <functional>
#include <string>

// What every reader hands out, as bytes.
inline std::string readThrough(const char* name = kBookFileName)
{
    std::string bytes;
    BookReader reader(name);
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        bytes.append(reinterpret_cast<const char*>(batch.data()), batch.size_bytes());
    return bytes;
}

// The message of the EInOutError the action throws; empty when it throws none.
inline std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EInOutError& e) {
        return e.Message;
    }
    return "";
}
