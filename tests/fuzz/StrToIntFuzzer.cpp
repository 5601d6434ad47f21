// The integer conversion against a second, independent reading of its rules: a regular
// expression for the accepted forms and the C library for the value.

#include "runtime/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

namespace {

void require(bool ok, const std::string& text, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "StrToInt fuzzer: %s for '%s'\n", what, text.c_str());
        std::abort();
    }
}

std::optional<int32_t> oracle(const std::string& text)
{
    // The zeros stay outside the last group, so its length counts significant digits: "007" gives
    // "7", and "000" still leaves "0" because the group needs one digit.
    static const std::regex decimal("( *)([+-]?)0*([0-9]+)");
    static const std::regex hex("( *)(\\$|x|X|0x|0X)0*([0-9A-Fa-f]+)");
    std::smatch m;
    if (std::regex_match(text, m, decimal)) {
        const std::string digits = m[3];
        // Eleven significant digits are past 32 bits anyway, and stopping here keeps stoll from
        // throwing out of range.
        if (digits.size() > 10) return std::nullopt;
        long long value = std::stoll(digits);
        // Negating in the wider type lets "-2147483648" through while "2147483648" is refused.
        if (m[2] == "-") value = -value;
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(value);
    }
    if (std::regex_match(text, m, hex)) {
        const std::string digits = m[3];
        if (digits.size() > 8) return std::nullopt;
        // Eight hex digits fill all 32 bits and wrap into the sign: "$FFFFFFFF" gives -1.
        return static_cast<int32_t>(static_cast<uint32_t>(std::stoul(digits, nullptr, 16)));
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Returning -1 tells libFuzzer to keep the input out of its corpus.
    if (size > 64) return -1;  // longer texts take no other path
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> expected = oracle(text);
    // Comparing the optionals checks refusals as well as values.
    require(TryStrToInt(text) == expected, text, "value differs from the oracle");
    try {
        const int32_t value = StrToInt(text);
        require(expected && value == *expected, text, "converted a text the oracle refuses");
    } catch (const EConvertError& e) {
        require(!expected, text, "refused a text the oracle converts");
        // The message must quote the whole text, zero bytes included.
        require(e.Message == "'" + text + "' is not a valid integer value", text, "wrong message");
    }
    return 0;
}
