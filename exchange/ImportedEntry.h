#pragma once
// An entry as an exchange file gives it, before it is checked against the book's record.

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
    // A field that is not UTF-8 is Windows-1251, as spreadsheets on Russian Windows save it.
    bool textMayBeWindows1251 = false;
    std::optional<int32_t> age;   // nullopt: the file gives none
    std::vector<Problem> problems;  // found already in reading it

    void clear()
    {
        line = nameLine = phoneLine = 0;
        textMayBeWindows1251 = false;
        name.clear();
        phone.clear();
        age.reset();
        problems.clear();
    }
};
