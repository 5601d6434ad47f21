#pragma once
// A text file read line by line in large blocks, so a file of any size takes the same
// memory, and its lines handed out where they lie in the block, never copied.
//
// Lines end with LF, CR LF, CR alone (old Macintosh programs) or CR CR LF (the iPhone's
// exports of iOS 5 and 6): each is one line end, and lines are numbered as a text editor
// shows them. A line longer than kLongestLine is refused rather than held.
//
// A regular file that the system stores no data for (one made larger with truncate and
// never written: NUL bytes only, however large) has no lines.
//
// A UTF-8 byte-order mark at the start is dropped. A UTF-16 or UTF-32 one, or UTF-16
// without one (told by its zero bytes), makes the whole file decoded to UTF-8 with iconv
// as it is read: the lines are then UTF-8 text like any other.

#include "runtime/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A file whose bytes are no lines of text to read: a line longer than kLongestLine, or a
// decoded file with a sequence that is not text. Told apart from a read that failed, so
// that a reader of many files can refuse this one and go on with the others.
class EUnreadableText : public EInOutError {
public:
    using EInOutError::EInOutError;
};

class InputLines {
public:
    // No line of a contact's file comes near this; a file that has one is not such a file.
    static constexpr size_t kLongestLine = size_t{16} << 20;

    // "-" is the standard input. Reads the first block, or all of a smaller file or
    // pipe, whose start tells the encoding. Throws EInOutError naming the file.
    explicit InputLines(std::string name);
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The next line without its line end; false at the end of the file. The text stays
    // valid until the next call of next(); peekByte() may move it: see line(). Throws
    // EInOutError naming the file and the line when the file cannot be read, and
    // EUnreadableText when a line is longer than kLongestLine, or when a decoded file
    // holds a sequence that is not text in its encoding or ends in the middle of a
    // character.
    bool next(std::string_view& line);
    // The line next() gave last, where it lies now.
    std::string_view line() const { return {buffer_.data() + lineBegin_, lineLength_}; }
    // Its line end as the file has it (LF, CR LF, CR CR LF, CR), empty for a last line
    // without one: with the lines, the file's bytes as they were (a decoded file's as
    // UTF-8), so that a card can be changed in a few lines and kept in all others.
    std::string_view lineEnd() const { return {buffer_.data() + lineBegin_ + lineLength_, lineEndLength_}; }
    // The first byte of the line after it, -1 at the end of the file. Throws as next().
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

    // Whether the file's start said its text is Unicode: a byte-order mark of UTF-8,
    // UTF-16 or UTF-32, or UTF-16 told by its zero bytes. The lines are then UTF-8.
    bool isUtf8ByItsMark() const { return utf8ByMark_; }
    // The encoding the lines are decoded from, as iconv names it ("UTF-16LE",
    // "UTF-32BE"...); empty when they are the file's own bytes.
    const std::string& decodedFrom() const { return decodedFrom_; }
    // Up to kHeadBytes of the file's start as the file has them, before any decoding:
    // a file of another kind (an image, a program) is told by its signature there, even
    // when its zero bytes made it look like UTF-16.
    static constexpr size_t kHeadBytes = 64;
    std::string_view head() const { return head_; }

    // For a look at the whole text before its lines are read (the encoding of a CSV file
    // is decided once for all of it), without moving the reading on:
    // whether readAt() can give the file's bytes: a regular file not decoded;
    bool canReadAt() const { return regular_ && !decoder_; }
    // up to length bytes from offset, counted from where the reading began (a byte-order
    // mark included); fewer only at the end of the file. Throws EInOutError.
    size_t readAt(uint64_t offset, char* to, size_t length) const;
    // the bytes read ahead of next() and not yet given out: all there is to look at in
    // a pipe. Before the first line is read, the whole first block, which is all of a
    // smaller file.
    std::string_view readAhead() const { return {buffer_.data() + begin_, end_ - begin_}; }

private:
    struct Decoder;

    void start();
    void decodeFrom(const char* encoding, size_t markLength);
    bool fill();
    size_t readSome(char* to, size_t room);
    size_t decode(char* to, size_t room);
    size_t nextLineEnd(size_t from) const;
    size_t lineEndLength(size_t at) const;
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void failUnreadable() const;
    [[noreturn]] void failTooLong() const;

    std::string name_;
    int fd_ = 0;
    bool regular_ = false;
    bool unstored_ = false;  // a regular file with no blocks stored: all of it a hole
    int64_t origin_ = 0;  // where in the file the reading began
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;  // what is read and not yet given out
    size_t lineBegin_ = 0, lineLength_ = 0, lineEndLength_ = 0;
    bool atEnd_ = false;
    size_t number_ = 0;
    size_t size_ = 0;
    bool utf8ByMark_ = false;
    std::string decodedFrom_;
    std::string head_;
    std::unique_ptr<Decoder> decoder_;
    // Decoding stopped at a sequence that is not text in decodedFrom_ (or at a character
    // the file's end cut): the line being read when the text runs out is unreadable.
    enum class Broken { no, invalid, cut } broken_ = Broken::no;
};
