#pragma once
// An entry as an exchange file gives it, before it is checked against the book's record.

#include "LeftBehind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What is wrong, in Russian, and the line of the file it is on.
struct Problem {
    size_t line = 0;
    std::string what;
};

struct ImportedEntry {
    size_t line = 0;              // where the entry starts in its file
    size_t nameLine = 0, phoneLine = 0;  // where its name and phone are, when elsewhere
    std::string name, phone;      // UTF-8
    std::optional<int32_t> age;   // nullopt: the file gives none, or none that can be used
    std::vector<Problem> problems;  // found already in reading it: the entry is refused
    // How the entry differs from its source already in reading it (a name taken from
    // elsewhere, an age that is unknown, a line left out), in Russian: it is stored, and
    // the user is told.
    std::vector<std::string> changes;
    // What the book cannot hold of the entry (LeftBehind.h): counted always, and each
    // piece named in leftBehindItems only when the reader is asked to name them.
    LeftBehindCounts leftBehind;
    std::vector<LeftBehindItem> leftBehindItems;

    void clear()
    {
        line = nameLine = phoneLine = 0;
        name.clear();
        phone.clear();
        age.reset();
        problems.clear();
        changes.clear();
        leftBehind = {};
        leftBehindItems.clear();
    }
};
