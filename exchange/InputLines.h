#pragma once
// A text file read line by line in large blocks, so a file of any size takes the same
// memory, and its lines handed out where they lie in the block, never copied. A UTF-8
// byte-order mark at its start is dropped; lines end with LF or CRLF.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class InputLines {
public:
    // "-" is the standard input. Throws EInOutError naming the file.
    explicit InputLines(std::string name);
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The next line without its line end; false at the end of the file. The text stays
    // valid until the next call of next(); peekByte() may move it: see line().
    bool next(std::string_view& line);
    // The line next() gave last, where it lies now.
    std::string_view line() const { return {buffer_.data() + lineBegin_, lineLength_}; }
    // The first byte of the line after it, -1 at the end of the file.
    int peekByte();
    // Makes next() give the same line again, as a reader that only looked at it leaves it.
    void giveAgain()
    {
        begin_ = lineBegin_;
        --number_;
    }
    // The number of the line next() gave last, from 1.
    size_t lineNumber() const { return number_; }
    const std::string& name() const { return name_; }
    // The file's size when it is a regular file, else 0: a hint of how much is to come.
    size_t size() const { return size_; }

private:
    bool fill();
    [[noreturn]] void fail(int error);

    std::string name_;
    int fd_ = 0;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;  // what is read and not yet given out
    size_t lineBegin_ = 0, lineLength_ = 0;
    bool atEnd_ = false, started_ = false;
    size_t number_ = 0;
    size_t size_ = 0;
};
