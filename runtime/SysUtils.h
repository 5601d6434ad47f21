#pragma once
// The small run-time library the program is written against: its error classes and the
// string and file routines the windows and the book operations use.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// An error a command reports to the user. Message is UTF-8 text, shown as it stands
// in the error box.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file operation that failed.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// Integer from text: leading spaces (the space character only), then either decimal
// digits with an optional sign within the signed 32-bit range, or a hexadecimal number
// after "$", "x", "X", "0x" or "0X" (no sign, at most 32 bits, two's complement).
// Nothing may follow the number. nullopt when the text is none of these.
std::optional<int32_t> TryStrToInt(std::string_view text) noexcept;

// As TryStrToInt, but throws EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

std::string IntToStr(int64_t value);

// The text without its leading and trailing characters of code 32 or less.
std::string_view Trim(std::string_view text) noexcept;

// Whether a file (not a folder) of this name exists.
bool FileExists(const char* name) noexcept;

// What the error box says for an error's message: the message, with "." added when it
// is not empty and its last byte sorts after ".".
std::string ErrorBoxText(std::string_view message);
