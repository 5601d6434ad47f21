#pragma once
// A text file read line by line in large blocks, so a file of any size takes the same
// memory. A UTF-8 byte-order mark at its start is dropped; lines end with LF or CRLF.

#include <cstddef>
#include <string>
#include <vector>

class InputLines {
public:
    // "-" is the standard input. Throws EInOutError naming the file.
    explicit InputLines(std::string name);
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The next line without its line end; false at the end of the file.
    bool next(std::string& line);
    // The line next() gives next, left in place; nullptr at the end.
    const std::string* peek();
    // The number of the line next() gave last, from 1.
    size_t lineNumber() const { return number_; }
    const std::string& name() const { return name_; }

private:
    bool readLine(std::string& line);
    bool fill();
    [[noreturn]] void fail(int error);

    std::string name_;
    int fd_ = 0;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false, started_ = false;
    std::string held_;  // the line peek() looked at
    bool holding_ = false;
    size_t read_ = 0, number_ = 0;
};
