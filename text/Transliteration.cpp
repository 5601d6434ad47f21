#include "Transliteration.h"

#include "Utf8.h"
#include "runtime/Cp1251.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utrans.h>
#include <unicode/uset.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool inCodePage(char32_t ch) noexcept
{
    return ch < 0x10000 && cp1251::representable(static_cast<char16_t>(ch));
}

bool blank(char ch) noexcept
{
    return ch == ' ' || ch == '\t';
}

void check(UErrorCode status, const char* what)
{
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU ") + what + ": " + u_errorName(status));
}

// One of ICU's transliterators, opened once, with a filter of the characters it may
// touch (all when none is given).
class Transliterator {
public:
    explicit Transliterator(std::u16string_view id, std::u16string_view filter = {})
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        trans_.reset(utrans_openU(id.data(), static_cast<int32_t>(id.size()), UTRANS_FORWARD, nullptr, 0, &where,
                                  &status));
        check(status, "cannot open a transliterator");
        if (filter.empty()) return;
        utrans_setFilter(trans_.get(), filter.data(), static_cast<int32_t>(filter.size()), &status);
        check(status, "cannot set the transliterator's filter");
    }

    // The text transliterated.
    std::u16string operator()(std::u16string_view text) const
    {
        const auto length = static_cast<int32_t>(text.size());
        // Chinese spells a character in up to six letters and a blank; a longer result
        // is transliterated again into a buffer of the size ICU asked for.
        std::u16string buffer(text);
        buffer.resize(text.size() * 8 + 16);
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            int32_t resultLength = length, limit = length;
            utrans_transUChars(trans_.get(), buffer.data(), &resultLength, static_cast<int32_t>(buffer.size()), 0,
                               &limit, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                std::copy(text.begin(), text.end(), buffer.begin());
                buffer.resize(static_cast<size_t>(resultLength) + 1);
                continue;
            }
            check(status, "cannot transliterate");
            buffer.resize(static_cast<size_t>(resultLength));
            return buffer;
        }
    }

private:
    std::unique_ptr<UTransliterator, decltype(&utrans_close)> trans_{nullptr, &utrans_close};
};

// The UnicodeSet pattern of every character the code page lacks.
std::u16string outsideCodePage()
{
    std::unique_ptr<USet, decltype(&uset_close)> set(uset_openEmpty(), &uset_close);
    for (char32_t ch = 0; ch < 0x10000; ++ch)
        if (inCodePage(ch)) uset_add(set.get(), static_cast<UChar32>(ch));
    uset_complement(set.get());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uset_toPattern(set.get(), nullptr, 0, true, &status);
    std::u16string pattern(static_cast<size_t>(length) + 1, u'\0');
    status = U_ZERO_ERROR;
    uset_toPattern(set.get(), pattern.data(), length + 1, true, &status);
    check(status, "cannot write the code page's set");
    pattern.resize(static_cast<size_t>(length));
    return pattern;
}

// ICU's transliterator to Latin letters. Compatibility forms first become the letters
// they stand for (𝓐 → A, ½ → 1/2); Chinese goes through the reading of names (a family
// name's own reading where it differs); Kazakh and Uzbek letters through their own
// romanizations, since the generic Cyrillic one leaves many of them (ң, ө, ұ, ү, һ, ҳ) as
// they are; then every script to Latin, then Latin to ASCII, which takes diacritics off
// and spells out ß, ø, æ.
//
// The filter makes ICU touch only the characters the code page lacks, while it still
// sees its neighbours as context (Ғалым gives Ghалым, not GHалым).
const Transliterator& toLatin()
{
    static const Transliterator instance(
        u"NFKC; Han-Latin/Names; Kazakh-Latin/BGN; Uzbek-Latin/BGN; Any-Latin; Latin-ASCII", outsideCodePage());
    return instance;
}

// The result put together piece by piece. Blanks around what is left out, and blanks
// the transliteration made, neither double nor lead nor trail; blanks elsewhere stay as
// written.
class Joined {
public:
    // Text of the input, as written but for blanks left redundant by what was left out.
    void keep(std::string_view text)
    {
        if (skipBlanks_)
            while (!text.empty() && blank(text.front())) text.remove_prefix(1);
        if (text.empty()) return;
        text_ += text;
        skipBlanks_ = trimEnd_ = false;
    }

    // Text the transliteration made: its blanks never double nor lead nor trail.
    void keepMade(std::string_view text)
    {
        for (const char ch : text) {
            if (blank(ch) && (text_.empty() || blank(text_.back()))) continue;
            text_ += ch;
            skipBlanks_ = trimEnd_ = false;
        }
        if (!text.empty() && blank(text.back())) skipBlanks_ = trimEnd_ = true;
    }

    // A character left out, with no letter form in the code page.
    void leaveOut()
    {
        // Blanks with nothing before them would lead the result once what follows joins.
        if (text_.find_first_not_of(" \t") == std::string::npos) text_.clear();
        if (text_.empty() || blank(text_.back())) skipBlanks_ = true;
        trimEnd_ = true;
    }

    std::string finish() &&
    {
        if (trimEnd_)
            while (!text_.empty() && blank(text_.back())) text_.pop_back();
        return std::move(text_);
    }

private:
    std::string text_;
    bool skipBlanks_ = false;  // a blank there already, or none wanted: skip the next ones
    bool trimEnd_ = false;     // the blanks at the end, if nothing follows, are to go
};

// The UTF-16 units of the characters each side of a run that ICU sees as context.
constexpr size_t kContext = 8;

struct Run {
    size_t begin, end;          // bytes of the input
    size_t unitBegin, unitEnd;  // units of the UTF-16 text
};

void appendUtf16(std::u16string& out, char32_t ch)
{
    if (ch < 0x10000) {
        out += static_cast<char16_t>(ch);
    } else {
        ch -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (ch >> 10));
        out += static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
    }
}

// The character that starts at text[i], a surrogate pair taken whole; i moved onto its
// last unit.
char32_t utf16At(std::u16string_view text, size_t& i)
{
    const char32_t ch = text[i];
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        return 0x10000 + ((ch - 0xD800) << 10) + (text[++i] - 0xDC00);
    return ch;
}

// What the transliteration made of one run, in the code page, to the result; the
// characters it left outside the code page are left out.
void joinMade(Joined& joined, std::u16string_view made)
{
    std::string piece;
    bool keptAny = false;
    for (size_t i = 0; i < made.size(); ++i) {
        const char32_t ch = utf16At(made, i);
        if (inCodePage(ch)) {
            utf8::append(piece, ch);
            keptAny = true;
        } else {
            joined.keepMade(piece);
            piece.clear();
            joined.leaveOut();
        }
    }
    joined.keepMade(piece);
    if (!keptAny) joined.leaveOut();
}

// Whether every character of the UTF-8 text is in the code page; nullopt when the text
// is not UTF-8.
std::optional<bool> allInCodePage(std::string_view utf8)
{
    bool all = true;
    for (size_t at = 0; at < utf8.size();) {
        if (static_cast<unsigned char>(utf8[at]) < 0x80) {
            ++at;
            continue;
        }
        const char32_t ch = utf8::next(utf8, at);
        if (ch == utf8::kInvalid) return std::nullopt;
        all = all && inCodePage(ch);
    }
    return all;
}

// The text with its letters composed (NFC): И and a combining breve are Й, as macOS
// writes names in files. Composing never turns a character of the code page into
// another.
std::string composed(std::string_view utf8)
{
    std::u16string text;
    for (size_t at = 0; at < utf8.size();) appendUtf16(text, utf8::next(utf8, at));
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    check(status, "cannot open the composition of letters");
    std::u16string out(text.size() + 16, u'\0');
    for (;;) {
        status = U_ZERO_ERROR;
        const int32_t length = unorm2_normalize(nfc, text.data(), static_cast<int32_t>(text.size()), out.data(),
                                                static_cast<int32_t>(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length));
            continue;
        }
        check(status, "cannot compose letters");
        out.resize(static_cast<size_t>(length));
        break;
    }
    std::string result;
    for (size_t i = 0; i < out.size(); ++i) utf8::append(result, utf16At(out, i));
    return result;
}

std::string transliterated(std::string_view utf8);

} // namespace

std::string withCodePageLetters(std::string_view utf8)
{
    const std::optional<bool> fits = allInCodePage(utf8);
    if (!fits || *fits) return std::string(utf8);
    const std::string nfc = composed(utf8);
    if (allInCodePage(nfc).value_or(false)) return nfc;
    return transliterated(nfc);
}

namespace {

std::string transliterated(std::string_view utf8)
{
    // The text in UTF-16 for ICU, and the runs of characters the code page lacks.
    std::u16string text;
    text.reserve(utf8.size());
    std::vector<Run> runs;
    for (size_t at = 0; at < utf8.size();) {
        const size_t begin = at;
        const char32_t ch = utf8::next(utf8, at);
        const size_t unit = text.size();
        appendUtf16(text, ch);
        if (inCodePage(ch)) continue;
        if (runs.empty() || runs.back().end != begin) runs.push_back({begin, begin, unit, unit});
        runs.back().end = at;
        runs.back().unitEnd = text.size();
    }

    // Each run goes to ICU alone, with a few of its neighbours, which ICU leaves as they
    // are, so what it made of the run is what lies between them.
    Joined joined;
    size_t copied = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const size_t previousEnd = i == 0 ? 0 : runs[i - 1].unitEnd;
        const size_t nextBegin = i + 1 == runs.size() ? text.size() : runs[i + 1].unitBegin;
        const size_t from = std::max(previousEnd, run.unitBegin >= kContext ? run.unitBegin - kContext : 0);
        const size_t to = std::min(nextBegin, run.unitEnd + kContext);
        const std::u16string made = toLatin()(text.substr(from, to - from));
        const size_t before = run.unitBegin - from, after = to - run.unitEnd;
        if (made.size() < before + after ||
            made.compare(0, before, text, from, before) != 0 ||
            made.compare(made.size() - after, after, text, run.unitEnd, after) != 0)
            throw std::runtime_error("ICU changed characters outside its filter");

        joined.keep(utf8.substr(copied, run.begin - copied));
        joinMade(joined, std::u16string_view(made).substr(before, made.size() - before - after));
        copied = run.end;
    }
    joined.keep(utf8.substr(copied));
    return std::move(joined).finish();
}

} // namespace

std::u16string russianInLatin(std::u16string_view text)
{
    // BGN/PCGN, the romanization of passports' and maps' Russian names; then plain
    // ASCII, as people type it (Ob"yedkov, not Obʺyedkov).
    static const Transliterator instance(u"Russian-Latin/BGN; Latin-ASCII");
    return instance(text);
}

std::u16string latinInRussian(std::u16string_view text)
{
    static const Transliterator instance(u"Latin-Russian/BGN");
    return instance(text);
}

char16_t foldedLetter(char16_t ch)
{
    const auto folded = static_cast<char16_t>(u_foldCase(ch, U_FOLD_CASE_DEFAULT));
    return folded == u'ё' ? u'е' : folded;
}
