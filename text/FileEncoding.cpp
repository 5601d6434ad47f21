#include "FileEncoding.h"

#include "Charset.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <uchardet.h>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 1 << 20;
// What uchardet and the weighing of code pages below look at.
constexpr size_t kSampleBytes = 1 << 20;
constexpr size_t kNowhere = std::string_view::npos;

// Where the first sequence that is not UTF-8 starts, kNowhere when there is none.
size_t firstNonUtf8(std::string_view text)
{
    if (utf8::valid(text)) return kNowhere;
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        if (utf8::next(text, at) == utf8::kInvalid) return start;
    }
    return kNowhere;
}

// How many characters beyond ASCII the text holds in UTF-8, and how many runs of bytes
// that are not UTF-8 come between them. Text in an 8-bit code page next to never forms a
// valid sequence by chance; UTF-8 with a damaged byte or two has one run for each,
// however many bytes a broken sequence takes.
std::pair<size_t, size_t> utf8Evidence(std::string_view text)
{
    size_t characters = 0, strays = 0;
    bool inStray = false;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            inStray = false;
            continue;
        }
        if (utf8::next(text, at) == utf8::kInvalid) {
            strays += !inStray;
            inStray = true;
        } else {
            ++characters;
            inStray = false;
        }
    }
    return {characters, strays};
}

// How many bytes at the end of a block start a character that the block does not
// finish: they are judged again at the start of the next one.
size_t unfinishedTail(std::string_view block)
{
    // A character takes at most four bytes, so its first is among the last three.
    for (size_t back = 1; back <= std::min<size_t>(3, block.size()); ++back) {
        const auto byte = static_cast<unsigned char>(block[block.size() - back]);
        if (utf8::continuation(byte)) continue;
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// What a look through the text found: the text from its first sequence that is not
// UTF-8 on, as much as is weighed (empty when the text is UTF-8 throughout), and how many
// characters beyond ASCII came before it in UTF-8.
struct Look {
    std::string sample;
    size_t charactersBefore = 0;
};

// A regular file is read through to its end, block by block beside the reading of
// lines; of a pipe, what is read ahead is all there is.
Look nonUtf8Sample(InputLines& in)
{
    Look look;
    if (!in.canReadAt()) {
        std::string_view ahead = in.readAhead();
        ahead.remove_suffix(unfinishedTail(ahead));  // a character the reading cut
        const size_t bad = firstNonUtf8(ahead);
        if (bad == kNowhere) return look;
        look.charactersBefore = utf8Evidence(ahead.substr(0, bad)).first;
        look.sample.assign(ahead.substr(bad, kSampleBytes));
        return look;
    }
    std::vector<char> block(std::max(kBlockBytes, kSampleBytes));
    for (uint64_t offset = 0;;) {
        const size_t n = in.readAt(offset, block.data(), kBlockBytes);
        if (n == 0) return look;
        const std::string_view text(block.data(), n);
        size_t whole = n - unfinishedTail(text);
        if (whole == 0) whole = n;  // the file ends inside a character
        const size_t bad = firstNonUtf8(text.substr(0, whole));
        look.charactersBefore += utf8Evidence(text.substr(0, std::min(bad, whole))).first;
        if (bad != kNowhere) {
            const size_t length = in.readAt(offset + bad, block.data(), kSampleBytes);
            look.sample.assign(block.data(), length);
            return look;
        }
        offset += whole;
    }
}

std::string whatUchardetSays(std::string_view sample)
{
    const uchardet_t detector = uchardet_new();
    std::string said;
    if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
        uchardet_data_end(detector);
        said = uchardet_get_charset(detector);
    }
    uchardet_delete(detector);
    return said;
}

// East Asian encodings uchardet knows by the shape of their byte sequences, which a
// short Russian text in an 8-bit code page does not take on by chance.
bool toldByItsShape(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> kShaped{"SHIFT_JIS", "EUC-JP", "EUC-KR",
                                                            "GB18030",   "BIG5",   "EUC-TW"};
    return std::find(kShaped.begin(), kShaped.end(), name) != kShaped.end();
}

// Answers that cannot be right for text that is not valid UTF-8 and was not found to
// be UTF-16 or UTF-32 by its start.
bool cannotBe(std::string_view name)
{
    return name.empty() || name == "ASCII" || name.starts_with("UTF-") || name.starts_with("X-ISO-10646");
}

enum class Script { latin, cyrillic };
struct Letter {
    Script script;
    bool capital;  // told for Cyrillic only
};

// Latin letters, and the letters of the Russian, Ukrainian and Belarusian alphabets; the
// other Cyrillic letters, which a Russian book next to never holds, are what a Russian
// text read in MAC-CYRILLIC turns into.
std::optional<Letter> letterOf(char32_t ch)
{
    if ((ch >= U'A' && ch <= U'Z') || (ch >= U'a' && ch <= U'z')) return Letter{Script::latin, false};
    if (ch >= 0xC0 && ch <= 0x24F && ch != U'×' && ch != U'÷') return Letter{Script::latin, false};
    if (ch >= U'А' && ch <= U'я') return Letter{Script::cyrillic, ch < U'а'};
    static constexpr std::pair<char32_t, char32_t> kMore[] = {
        {U'Ё', U'ё'}, {U'Є', U'є'}, {U'І', U'і'}, {U'Ї', U'ї'}, {U'Ў', U'ў'}, {U'Ґ', U'ґ'}};
    for (const auto& [capital, small] : kMore)
        if (ch == capital || ch == small) return Letter{Script::cyrillic, ch == capital};
    return std::nullopt;
}

// How much the text looks like names and words: each character beyond ASCII counts for
// it when it is a letter that goes on the word it is in, against it when it is not a
// letter, or a letter of another alphabet than the one before it, or a Cyrillic capital
// after a small letter. A Russian text read in a wrong code page turns into symbols, into
// Latin letters amid Cyrillic ones, or (KOI8-R and Windows-1251 read one for the other)
// into words of turned case: "иВАН".
long wordLikeness(std::string_view text)
{
    long score = 0;
    std::optional<Letter> before;
    for (size_t at = 0; at < text.size();) {
        const char32_t ch = utf8::next(text, at);
        const std::optional<Letter> letter = letterOf(ch);
        if (ch >= 0x80) {
            const bool breaksWord =
                letter && before &&
                (before->script != letter->script ||
                 (letter->script == Script::cyrillic && letter->capital && !before->capital));
            // Names and headers begin with a capital: a word of small letters is what
            // capitals read in the wrong one of two code pages turn into.
            const bool smallStart = letter && !before && letter->script == Script::cyrillic && !letter->capital;
            score += letter && !breaksWord && !smallStart ? 1 : -1;
        }
        before = letter;
    }
    return score;
}

// What a byte that is not in a code page costs it when code pages are weighed: as much
// as a character that fits no word.
constexpr long kFlawCost = 1;

// The bytes in the named set as UTF-8 appended to out, each byte that is not text in it
// left out; how many were.
size_t withoutFlaws(const std::string& name, std::string_view bytes, std::string& out)
{
    size_t flaws = 0;
    while (const auto flaw = charset::firstFlaw(name, bytes)) {
        charset::toUtf8(name, bytes.substr(0, flaw->at), out);
        ++flaws;
        bytes.remove_prefix(std::min(flaw->at + 1, bytes.size()));
    }
    charset::toUtf8(name, bytes, out);
    return flaws;
}

// The code page of text that is not UTF-8.
//
// uchardet alone misjudges short Russian files, which are what an address book's CSV
// mostly is: on a header and one to five rows of names and phones it named ISO-8859-7
// (Greek) for about one KOI8-R file in eight, WINDOWS-1252 for one IBM866 file in eight,
// and MAC-CYRILLIC, ISO-8859-7 or nothing at all for some Windows-1251 ones, more often
// still when the surnames are in capitals; any of these garbles every name. So its
// answer is taken as it is only for the East Asian encodings it tells by their shape;
// an 8-bit code page it names is weighed against the three that Russian files come in
// (Windows-1251 from Windows, KOI8-R from Unix, IBM866 from DOS) by how much each makes
// of the text's letters, and the best wins; on a tie Windows-1251, the code page of most
// such files, then uchardet's answer, then the other two.
std::string codePageOf(std::string_view sample)
{
    const std::string said = whatUchardetSays(sample);
    if (toldByItsShape(said) && charset::known(said)) return said;
    std::vector<std::string> candidates = {"WINDOWS-1251"};
    if (!cannotBe(said) && said != "WINDOWS-1251" && charset::known(said)) candidates.push_back(said);
    for (const char* russian : {"KOI8-R", "IBM866"})
        if (said != russian) candidates.emplace_back(russian);
    std::string best = "WINDOWS-1251", text;
    std::optional<long> bestScore;
    for (const std::string& candidate : candidates) {
        text.clear();
        // A byte the code page does not have counts against it: one such byte in a Windows-1251 file is that field's fault,
        // to be refused, not a reason to read all the others in another code page.
        const size_t flaws = withoutFlaws(candidate, sample, text);
        const long score = wordLikeness(text) - kFlawCost * static_cast<long>(flaws);
        if (!bestScore || score > *bestScore) best = candidate, bestScore = score;
    }
    return best;
}

} // namespace

std::string csvEncoding(InputLines& in)
{
    if (in.isUtf8ByItsMark()) return "UTF-8";
    // A start of UTF-8 text beyond ASCII, with fewer places in it that are not UTF-8 than
    // characters that are, decides: an 8-bit code page next to never forms a megabyte of
    // valid UTF-8 sequences by chance, and reading the whole of a large file first would
    // cost as much as a good part of its import. A later field that is not UTF-8 is then
    // refused with its line, never read in another code page (which would garble all
    // that came before it). Only a start of plain ASCII tells nothing, and sends the
    // look through the file; so does a start with as many strays as characters.
    std::string_view ahead = in.readAhead();
    ahead.remove_suffix(unfinishedTail(ahead));
    const auto [characters, strays] = utf8Evidence(ahead);
    if (characters > strays) return "UTF-8";
    const Look look = nonUtf8Sample(in);
    if (look.sample.empty()) return "UTF-8";
    // The same weighing over what the look went through: UTF-8 further on, with a byte or
    // two that is not, is UTF-8 whose bad fields are refused, not a code page that would
    // garble every name. A character that the end of the sample (or of the file) cuts is
    // no sign of a code page.
    std::string_view sample = look.sample;
    sample.remove_suffix(unfinishedTail(sample));
    const auto [more, sampleStrays] = utf8Evidence(sample);
    if (look.charactersBefore + more > sampleStrays) return "UTF-8";
    return codePageOf(look.sample);
}

namespace {

// What a look through a file's lines found: the lines that are not UTF-8, as much of
// them as is weighed, and the evidence of UTF-8 in all of them.
struct OddLines {
    std::string sample;
    size_t characters = 0, strays = 0;
};

// Looks through the lines of text, a line that ends past it (cut by the block) left for
// the next look; returns where the last whole line ends.
size_t lookThroughLines(std::string_view text, bool atEnd, OddLines& look)
{
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == kNowhere) {
            if (!atEnd) return begin;
            end = text.size();
        }
        const std::string_view line = text.substr(begin, end - begin);
        const auto [characters, strays] = utf8Evidence(line);
        look.characters += characters;
        look.strays += strays;
        if (strays && look.sample.size() < kSampleBytes) {
            look.sample.append(line.substr(0, kSampleBytes - look.sample.size()));
            look.sample.push_back('\n');
        }
        begin = end + 1;
    }
    return std::min(begin, text.size());
}

} // namespace

std::string oddLinesCodePage(InputLines& in)
{
    if (in.isUtf8ByItsMark()) return {};
    OddLines look;
    if (!in.canReadAt()) {
        lookThroughLines(in.readAhead(), true, look);
    } else {
        std::vector<char> block(kBlockBytes);
        for (uint64_t offset = 0;;) {
            const size_t n = in.readAt(offset, block.data(), kBlockBytes);
            if (n == 0) break;
            const bool atEnd = n < kBlockBytes;
            size_t whole = lookThroughLines({block.data(), n}, atEnd, look);
            // A line longer than a block is looked at a block at a time.
            if (whole == 0 && !atEnd) whole = lookThroughLines({block.data(), n}, true, look);
            if (atEnd) break;
            offset += whole;
        }
    }
    // As in a CSV file: UTF-8 with a byte or two that is not is UTF-8 whose bad values
    // are refused, not a code page that would garble every other one.
    if (look.sample.empty()) return {};
    if (look.characters > look.strays) return "UTF-8";
    return codePageOf(look.sample);
}

std::string codePageOfText(std::string_view text)
{
    return codePageOf(text);
}
