#include "Charset.h"

#include "runtime/Translation.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <utility>
#include <vector>

namespace charset {
namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// iconv's converters into UTF-8, opened once for each name asked for: the fields of a
// file come one by one, a million of them in a large one, and opening iconv costs far
// more than converting a field. The program reads on one thread only.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() { clear(); }

    // The converter from the named set, kNone when iconv does not know the name.
    iconv_t from(std::string_view name)
    {
        for (const auto& [opened, cd] : open_)
            if (opened == name) return cd;
        // Names come from the files, and a file may name any number of them: the list
        // is kept short by starting it anew.
        if (open_.size() == kMostNames) clear();
        // An empty name would be the locale's own character set to iconv.
        const iconv_t cd = name.empty() ? kNone : ::iconv_open("UTF-8", std::string(name).c_str());
        open_.emplace_back(std::string(name), cd);
        return cd;
    }

private:
    static constexpr size_t kMostNames = 32;

    void clear()
    {
        for (const auto& entry : open_)
            if (entry.second != kNone) ::iconv_close(entry.second);
        open_.clear();
    }

    // Few names, the same ones again and again: a list is quicker to look through than
    // a hash table is to ask.
    std::vector<std::pair<std::string, iconv_t>> open_;
};

Converters& converters()
{
    static Converters instance;
    return instance;
}

} // namespace

bool known(std::string_view name)
{
    return converters().from(name) != kNone;
}

bool toUtf8(std::string_view name, std::string_view bytes, std::string& out)
{
    const iconv_t cd = converters().from(name);
    if (cd == kNone) return false;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start, whatever came before
    const size_t start = out.size();
    // Enough for the letters of any 8-bit code page and for the two-byte characters of
    // the East Asian ones; more when it is not.
    out.resize(start + 2 * bytes.size() + 16);
    size_t done = start;
    // false on bytes that are not in the set (EILSEQ) or that end inside a character
    // (EINVAL); the room grows as it is needed.
    const auto convert = [&](char** in, size_t* inLeft) {
        for (;;) {
            char* to = out.data() + done;
            size_t outLeft = out.size() - done;
            const size_t rc = ::iconv(cd, in, inLeft, &to, &outLeft);
            done = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1)) return true;
            if (errno != E2BIG) return false;
            out.resize(out.size() * 2);
        }
    };
    char* in = const_cast<char*>(bytes.data());  // iconv only reads it
    size_t inLeft = bytes.size();
    // A converter may hold the last character back, to join it with a combining mark
    // that could follow (Windows-1255, Windows-1258): the call without input gives it.
    if (!convert(&in, &inLeft) || !convert(nullptr, nullptr)) {
        out.resize(start);
        return false;
    }
    out.resize(done);
    return true;
}

std::optional<Flaw> firstFlaw(std::string_view name, std::string_view bytes)
{
    const iconv_t cd = converters().from(name);
    if (cd == kNone) return std::nullopt;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());  // iconv only reads it
    size_t inLeft = bytes.size();
    char room[4096];
    for (;;) {
        char* to = room;
        size_t outLeft = sizeof room;
        if (::iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) return std::nullopt;
        if (errno == E2BIG) continue;  // what was converted is not wanted: on
        const size_t at = bytes.size() - inLeft;
        return Flaw{at, errno == EINVAL};
    }
}

std::string flawText(std::string_view name, std::string_view bytes, const Flaw& flaw)
{
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", flaw.at < bytes.size() ? static_cast<unsigned char>(bytes[flaw.at]) : 0u);
    if (flaw.cut) return textf("обрывается посреди символа в кодировке %s (байт %s)", {name, byte});
    return textf("неверный байт %s в кодировке %s", {byte, name});
}

} // namespace charset
