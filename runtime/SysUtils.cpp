/*
 * Turns text into 32-bit integers and back, trims text, tests for files and finishes error
 * messages. TryStrToInt skips leading spaces and picks the hexadecimal or decimal parser by
 * prefix; StrToInt wraps it and turns an empty result into an exception. The parsers hold the
 * number in 64 bits, so a range check can follow each digit.
 */
#include "SysUtils.h"

#include <charconv>
#include <limits>
#include <sys/stat.h>

namespace {

int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Eight digits may set the sign bit: "FFFFFFFF" gives -1 and "80000000" the lowest int32_t.
// Leading zeros don't count towards the limit.
std::optional<int32_t> parseHex(std::string_view digits) noexcept
{
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> parseDecimal(std::string_view text) noexcept
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // One above the largest int32_t, so that the digits of -2147483648 pass the loop; without a
    // minus the same digits are refused after it.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) noexcept
{
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    if (rest.front() == '$' || rest.front() == 'x' || rest.front() == 'X')
        return parseHex(rest.substr(1));
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        return parseHex(rest.substr(2));
    return parseDecimal(rest);
}

int32_t StrToInt(std::string_view text)
{
    if (const auto value = TryStrToInt(text)) return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string IntToStr(int64_t value)
{
    char buffer[24];
    const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
    return std::string(buffer, end);
}

std::string_view Trim(std::string_view text) noexcept
{
    // Compared unsigned, since UTF-8 bytes from 128 up would be negative in a signed char and be
    // cut off as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool FileExists(const char* name) noexcept
{
    struct stat st {};
    return ::stat(name, &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ErrorBoxText(std::string_view message)
{
    // "Failed" gains a full stop, "Failed!" doesn't, because '!' sorts before '.'; a message
    // ending in a non-ASCII UTF-8 letter gains one too.
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}
