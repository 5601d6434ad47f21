#include "FindQuery.h"

#include "Listing.h"
#include "runtime/Cp1251.h"
#include "text/Transliteration.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

// The keys of a Russian keyboard: what each gives on the Latin layout (US QWERTY) and on
// the Russian one (ЙЦУКЕН, the standard layout "ru" of X and Windows). With Shift the
// letter keys give capitals on both, which case folding covers, but the keys of х, ъ, ж, э,
// б, ю and ё give other punctuation on the Latin layout: those are rows of their own.
constexpr std::pair<char, char16_t> kKeyboard[] = {
    {'q', u'й'}, {'w', u'ц'}, {'e', u'у'}, {'r', u'к'}, {'t', u'е'}, {'y', u'н'}, {'u', u'г'},
    {'i', u'ш'}, {'o', u'щ'}, {'p', u'з'}, {'[', u'х'}, {']', u'ъ'}, {'a', u'ф'}, {'s', u'ы'},
    {'d', u'в'}, {'f', u'а'}, {'g', u'п'}, {'h', u'р'}, {'j', u'о'}, {'k', u'л'}, {'l', u'д'},
    {';', u'ж'}, {'\'', u'э'}, {'z', u'я'}, {'x', u'ч'}, {'c', u'с'}, {'v', u'м'}, {'b', u'и'},
    {'n', u'т'}, {'m', u'ь'}, {',', u'б'}, {'.', u'ю'}, {'`', u'ё'},
    {'{', u'х'}, {'}', u'ъ'}, {':', u'ж'}, {'"', u'э'}, {'<', u'б'}, {'>', u'ю'}, {'~', u'ё'},
};

// The word as typed on the other layout: each character of a key in the table becomes
// the key's character on the other layout; anything else stays.
std::u16string onOtherLayout(std::u16string_view word)
{
    std::u16string swapped;
    for (const char16_t ch : word) {
        char16_t other = ch;
        for (const auto& [latin, russian] : kKeyboard) {
            if (ch == static_cast<char16_t>(latin)) {
                other = russian;
                break;
            }
            if (ch == russian) {
                other = static_cast<char16_t>(latin);
                break;
            }
        }
        swapped += other;
    }
    return swapped;
}

std::u16string folded(std::u16string_view text)
{
    std::u16string out;
    for (const char16_t ch : text) out += foldedLetter(ch);
    return out;
}

// Each byte of the book's code page as names are compared: folded, when the folded
// letter is in the code page too.
struct FoldTable {
    unsigned char byByte[256];

    FoldTable()
    {
        const unsigned char* bytes = cp1251::byteTable();
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t ch = cp1251::toUnicode(static_cast<unsigned char>(b));
            const unsigned char to = b == 0 ? 0 : bytes[foldedLetter(ch)];
            byByte[b] = to != 0 ? to : static_cast<unsigned char>(b);
        }
    }
};

const FoldTable& foldTable()
{
    static const FoldTable table;
    return table;
}

void foldInto(unsigned char* out, const unsigned char* in, size_t size)
{
    const unsigned char* table = foldTable().byByte;
    for (size_t i = 0; i < size; ++i) out[i] = table[in[i]];
}

bool isDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// A piece of a phone number as people write one: digits, with + and the punctuation of
// groups, and at least one digit.
bool numberPiece(std::u16string_view token)
{
    bool digit = false;
    for (const char16_t ch : token) {
        if (isDigit(ch))
            digit = true;
        else if (std::u16string_view(u"+-.()").find(ch) == std::u16string_view::npos)
            return false;
    }
    return digit;
}

bool russianPrefix(char ch)
{
    return ch == '7' || ch == '8';
}

} // namespace

std::string_view withoutRussianPrefix(std::string_view digits)
{
    return digits.size() == 11 && russianPrefix(digits[0]) ? digits.substr(1) : digits;
}

namespace {

// A phone's digits and where each stands in the phone's text.
struct PhoneDigits {
    std::string digits;
    std::array<unsigned char, sizeof(NoteRecord::tel)> at{};

    explicit PhoneDigits(std::string_view tel)
    {
        for (size_t i = 0; i < tel.size(); ++i)
            if (tel[i] >= '0' && tel[i] <= '9') {
                at[digits.size()] = static_cast<unsigned char>(i);
                digits += tel[i];
            }
    }
};

// A word of digits, looked for among a phone's digits.
struct NumberWord {
    std::string digits;

    // Where among the phone's digits the word is found: the first digit and how many.
    std::optional<std::pair<size_t, size_t>> foundIn(std::string_view phone) const
    {
        if (const size_t at = phone.find(digits); at != std::string_view::npos) return std::pair(at, digits.size());
        // A Russian number without its prefix: the ten digits after +7 or 8, or a phone
        // written without one.
        const std::string_view phoneNational = withoutRussianPrefix(phone);
        const bool phonePrefixed = phoneNational.size() != phone.size();
        const size_t skipped = phone.size() - phoneNational.size();
        if (withoutRussianPrefix(digits).size() != digits.size()) {
            const size_t at = phoneNational.find(std::string_view(digits).substr(1));
            if (at != std::string_view::npos) return std::pair(skipped + at, size_t{10});
        }
        // The start of a number typed with the other prefix: "8912" is the start of
        // +7 912 ..., and of 912 ... written without a prefix.
        if (digits.size() >= 2 && digits.size() < 11 && russianPrefix(digits[0]) &&
            (phonePrefixed || phone.size() == 10) && phoneNational.starts_with(std::string_view(digits).substr(1)))
            return std::pair(skipped, digits.size() - 1);
        return std::nullopt;
    }
};

// A word of letters (or anything else that is not a number), in each of its readings, as
// folded bytes of the code page.
struct TextWord {
    struct Reading {
        std::string bytes;
        // The byte of the reading the batch is scanned for: the one whose letter is the
        // rarest in the book's first batch.
        size_t anchor = 0;
    };
    std::vector<Reading> readings;

    size_t shortest() const
    {
        size_t shortest = SIZE_MAX;
        for (const auto& reading : readings) shortest = std::min(shortest, reading.bytes.size());
        return shortest;
    }

    // The first place in the folded text where a reading is found, and its length.
    std::optional<std::pair<size_t, size_t>> foundIn(std::string_view text) const
    {
        std::optional<std::pair<size_t, size_t>> first;
        for (const auto& reading : readings) {
            const size_t at = text.find(reading.bytes);
            if (at != std::string_view::npos && (!first || at < first->first)) first = std::pair(at, reading.bytes.size());
        }
        return first;
    }
};

bool hasLatinLetter(std::u16string_view word)
{
    return std::any_of(word.begin(), word.end(), [](char16_t ch) { return ch >= u'a' && ch <= u'z'; });
}

bool hasCyrillic(std::u16string_view word)
{
    return std::any_of(word.begin(), word.end(), [](char16_t ch) { return ch >= 0x0400 && ch <= 0x04FF; });
}

// Pairs of neighbouring bytes looked for together in a block of memory, sixteen places
// a step: a byte of one set followed by a byte of its second set (any byte, for a pair
// of one). Two letters side by side stand far less often than the rarest letter alone.
class PairScan {
public:
    void add(const std::vector<unsigned char>& first, const std::vector<unsigned char>& second)
    {
        Pair pair{BytesTest(first), BytesTest(second), {}, {}, second.empty()};
        for (const unsigned char b : first) pair.inFirst[b] = true;
        for (const unsigned char b : second) pair.inSecond[b] = true;
        pairs_.push_back(std::move(pair));
    }

    // The place of the first pair's first byte in data[from, size), or size.
    size_t next(const unsigned char* data, size_t from, size_t size) const
    {
        for (; from + sizeof(Block) + 1 <= size; from += sizeof(Block)) {
            Block here, after;
            std::memcpy(&here, data + from, sizeof here);
            std::memcpy(&after, data + from + 1, sizeof after);
            const Block hereLowered = here | kCaseBit, afterLowered = after | kCaseBit;
            Block any{};
            for (const Pair& pair : pairs_) {
                const Block first = pair.first.in(here, hereLowered);
                any |= pair.anySecond ? first : first & pair.second.in(after, afterLowered);
            }
            uint64_t halves[2];
            std::memcpy(halves, &any, sizeof halves);
            if ((halves[0] | halves[1]) == 0) continue;
            for (size_t i = 0;; ++i)
                if (at(data, from + i, size)) return from + i;
        }
        for (; from < size; ++from)
            if (at(data, from, size)) return from;
        return size;
    }

private:
    using Block = unsigned char __attribute__((vector_size(16)));
    // The bit in which the code page's capital and small Latin and Russian letters differ.
    static constexpr unsigned char kCaseBit = 0x20;

    // Whether each byte of a block is one of a set: a byte and its other case together
    // are one comparison of the block with the case bit set, the others one each.
    class BytesTest {
    public:
        explicit BytesTest(const std::vector<unsigned char>& bytes)
        {
            for (const unsigned char b : bytes) {
                const bool other = std::find(bytes.begin(), bytes.end(), b ^ kCaseBit) != bytes.end();
                if (!other)
                    exact_.push_back(broadcast(b));
                else if (b & kCaseBit)
                    caseless_.push_back(broadcast(b));
            }
        }

        Block in(Block raw, Block lowered) const
        {
            Block found{};
            for (const Block& b : caseless_) found |= reinterpret_cast<Block>(lowered == b);
            for (const Block& b : exact_) found |= reinterpret_cast<Block>(raw == b);
            return found;
        }

    private:
        static Block broadcast(unsigned char b)
        {
            Block block;
            for (size_t i = 0; i < sizeof block; ++i) block[i] = b;
            return block;
        }

        std::vector<Block> caseless_, exact_;
    };

    struct Pair {
        BytesTest first, second;
        std::array<bool, 256> inFirst, inSecond;
        bool anySecond;
    };

    bool at(const unsigned char* data, size_t place, size_t size) const
    {
        for (const Pair& pair : pairs_)
            if (pair.inFirst[data[place]] &&
                (pair.anySecond || (place + 1 < size && pair.inSecond[data[place + 1]])))
                return true;
        return false;
    }

    std::vector<Pair> pairs_;
};

// What a record offers the words: its name and phone folded, and the phone's digits.
struct Fields {
    std::string_view name, phone;
    PhoneDigits digits;

    Fields(const NoteRecord& record, const unsigned char* foldedRecord)
        : name(reinterpret_cast<const char*>(foldedRecord), fieldText(record.fio).size()),
          phone(reinterpret_cast<const char*>(foldedRecord) + offsetof(NoteRecord, tel), fieldText(record.tel).size()),
          digits(fieldText(record.tel))
    {
    }
};

} // namespace

struct FindQuery::Words {
    std::vector<TextWord> texts;
    std::vector<NumberWord> numbers;
    // The text word whose readings are the longest: the batch is searched for it first.
    const TextWord* lead = nullptr;
    // The raw bytes whose folded letters are the lead's anchors, once chosen.
    mutable std::optional<PairScan> anchors;

    void chooseAnchors(std::span<const NoteRecord> batch) const;

    void addText(std::u16string_view word)
    {
        // In lower case, but with ё still itself for the other layout, where it has a key
        // of its own.
        std::u16string lower;
        for (const char16_t ch : word) lower += ch == u'Ё' || ch == u'ё' ? u'ё' : foldedLetter(ch);
        std::vector<std::u16string> readings{folded(lower), folded(onOtherLayout(lower))};
        if (hasLatinLetter(lower)) readings.push_back(folded(latinInRussian(lower)));
        if (hasCyrillic(lower)) {
            std::u16string latin = folded(russianInLatin(lower));
            // The soft and hard signs come out as ' and ", which Latin spellings of
            // names mostly leave out (Ильич as Ilich); the word is found either way.
            std::u16string bare = latin;
            std::erase_if(bare, [](char16_t ch) { return ch == u'\'' || ch == u'"'; });
            readings.push_back(std::move(latin));
            readings.push_back(std::move(bare));
        }
        TextWord text;
        std::vector<std::string> seen;
        for (const std::u16string& reading : readings) {
            // A reading with a character the code page lacks is in no entry.
            std::optional<std::string> bytes = cp1251::fromUnicode(reading);
            if (!bytes || bytes->empty() || std::find(seen.begin(), seen.end(), *bytes) != seen.end()) continue;
            seen.push_back(*bytes);
            text.readings.push_back({std::move(*bytes)});
        }
        texts.push_back(std::move(text));
    }

    // Whether every word is in the record, each part found handed to found(field, at,
    // length): field 0 is the name, 1 the phone; a number's part is in the phone's text.
    template <class Found>
    bool check(const Fields& fields, Found&& found) const
    {
        for (const TextWord& text : texts) {
            if (const auto at = text.foundIn(fields.name))
                found(0, at->first, at->second);
            else if (const auto at = text.foundIn(fields.phone))
                found(1, at->first, at->second);
            else
                return false;
        }
        for (const NumberWord& number : numbers) {
            const auto at = number.foundIn(fields.digits.digits);
            if (!at) return false;
            const size_t first = fields.digits.at[at->first], last = fields.digits.at[at->first + at->second - 1];
            found(1, first, last + 1 - first);
        }
        return true;
    }

    bool check(const Fields& fields) const
    {
        return check(fields, [](int, size_t, size_t) {});
    }
};

FindQuery::FindQuery(std::string_view text) : words_(std::make_unique<Words>())
{
    // The text cut at blanks (and at bytes that are no UTF-8) into tokens.
    std::vector<std::u16string> tokens(1);
    for (size_t at = 0; at < text.size();) {
        const char32_t ch = utf8::next(text, at);
        if (ch == utf8::kInvalid || isBlank(ch)) {
            if (!tokens.back().empty()) tokens.emplace_back();
        } else {
            // A character beyond the first plane of Unicode is in no name of the book.
            tokens.back() += ch < 0x10000 ? static_cast<char16_t>(ch) : u'\uFFFD';
        }
    }
    // Pieces of a number side by side are one number: "+7 912 345-67-89".
    std::optional<std::string> number;
    auto endNumber = [&] {
        if (number) words_->numbers.push_back({std::move(*number)});
        number.reset();
    };
    for (const std::u16string& token : tokens) {
        if (token.empty()) continue;
        if (numberPiece(token)) {
            if (!number) number.emplace();
            for (const char16_t ch : token)
                if (isDigit(ch)) *number += static_cast<char>(ch);
            continue;
        }
        endNumber();
        words_->addText(token);
    }
    endNumber();
    for (const TextWord& word : words_->texts)
        if (!words_->lead || word.shortest() > words_->lead->shortest()) words_->lead = &word;
}

void foldName(std::string_view fio, char* out)
{
    foldInto(reinterpret_cast<unsigned char*>(out), reinterpret_cast<const unsigned char*>(fio.data()), fio.size());
}

std::string phoneNumber(std::string_view tel)
{
    return std::string(withoutRussianPrefix(PhoneDigits(tel).digits));
}

FindQuery::~FindQuery() = default;
FindQuery::FindQuery(FindQuery&&) noexcept = default;
FindQuery& FindQuery::operator=(FindQuery&&) noexcept = default;

bool FindQuery::findsEverything() const
{
    return words_->texts.empty() && words_->numbers.empty();
}

bool FindQuery::matches(const NoteRecord& record) const
{
    unsigned char foldedRecord[kRecordSize];
    foldInto(foldedRecord, reinterpret_cast<const unsigned char*>(&record), kRecordSize);
    return words_->check(Fields(record, foldedRecord));
}

std::vector<FoundPart> FindQuery::foundParts(const NoteRecord& record) const
{
    unsigned char foldedRecord[kRecordSize];
    foldInto(foldedRecord, reinterpret_cast<const unsigned char*>(&record), kRecordSize);
    // In the line, the phone follows the name and the label before it.
    const size_t phoneStart = fieldText(record.fio).size() + telLabel().size();
    std::vector<FoundPart> parts;
    const bool found = words_->check(Fields(record, foldedRecord), [&](int field, size_t at, size_t length) {
        parts.push_back({(field == 0 ? 0 : phoneStart) + at, length});
    });
    if (!found) return {};
    std::sort(parts.begin(), parts.end(), [](const FoundPart& a, const FoundPart& b) { return a.start < b.start; });
    std::vector<FoundPart> joined;
    for (const FoundPart& part : parts) {
        if (!joined.empty() && part.start <= joined.back().start + joined.back().length)
            joined.back().length = std::max(joined.back().length, part.start + part.length - joined.back().start);
        else
            joined.push_back(part);
    }
    return joined;
}

void FindQuery::Words::chooseAnchors(std::span<const NoteRecord> batch) const
{
    // How often each pair of neighbouring folded letters stands in the names and phones
    // of the batch.
    const unsigned char* fold = foldTable().byByte;
    std::vector<uint32_t> seen(256 * 256);
    auto count = [&](std::string_view field) {
        for (size_t i = 0; i < field.size(); ++i) {
            const unsigned char letter = fold[static_cast<unsigned char>(field[i])];
            if (i + 1 < field.size()) ++seen[letter * 256 + fold[static_cast<unsigned char>(field[i + 1])]];
        }
    };
    for (const NoteRecord& record : batch) {
        count(fieldText(record.fio));
        count(fieldText(record.tel));
    }
    // The raw bytes that fold to a letter.
    auto raw = [&](char letter) {
        std::vector<unsigned char> bytes;
        for (unsigned b = 0; b < 256; ++b)
            if (fold[b] == static_cast<unsigned char>(letter)) bytes.push_back(static_cast<unsigned char>(b));
        return bytes;
    };
    auto often = [&](const std::string& bytes, size_t i) {
        return seen[static_cast<unsigned char>(bytes[i]) * 256 + static_cast<unsigned char>(bytes[i + 1])];
    };
    PairScan scan;
    for (TextWord::Reading& reading : const_cast<TextWord*>(lead)->readings) {
        const std::string& bytes = reading.bytes;
        if (bytes.size() == 1) {
            scan.add(raw(bytes[0]), {});
            continue;
        }
        // The pair of neighbours the least often seen together.
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            if (often(bytes, i) < often(bytes, reading.anchor)) reading.anchor = i;
        scan.add(raw(bytes[reading.anchor]), raw(bytes[reading.anchor + 1]));
    }
    anchors = std::move(scan);
}

void FindQuery::findIn(std::span<const NoteRecord> batch, std::vector<uint32_t>& found) const
{
    found.clear();
    const Words& words = *words_;
    if (findsEverything()) {
        for (uint32_t i = 0; i < batch.size(); ++i) found.push_back(i);
        return;
    }
    auto checked = [&](uint32_t i) {
        unsigned char foldedRecord[kRecordSize];
        foldInto(foldedRecord, reinterpret_cast<const unsigned char*>(&batch[i]), kRecordSize);
        return words.check(Fields(batch[i], foldedRecord));
    };
    if (!words.lead) {
        // Numbers alone: each phone's digits are looked at, and nothing else.
        for (uint32_t i = 0; i < batch.size(); ++i) {
            const PhoneDigits phone(fieldText(batch[i].tel));
            if (std::all_of(words.numbers.begin(), words.numbers.end(),
                            [&](const NumberWord& number) { return number.foundIn(phone.digits).has_value(); }))
                found.push_back(i);
        }
        return;
    }
    if (!words.anchors) words.chooseAnchors(batch);
    // The batch is scanned whole for the anchor pairs of the lead word's readings; where one
    // stands, a reading around it in a name or a phone makes the record worth checking
    // for every word.
    const unsigned char* fold = foldTable().byByte;
    const auto* bytes = reinterpret_cast<const unsigned char*>(batch.data());
    const size_t size = batch.size() * kRecordSize;
    for (size_t at = words.anchors->next(bytes, 0, size); at < size; at = words.anchors->next(bytes, at, size)) {
        const auto record = static_cast<uint32_t>(at / kRecordSize);
        const size_t inRecord = at % kRecordSize;
        const NoteRecord& r = batch[record];
        bool candidate = false;
        for (const TextWord::Reading& reading : words.lead->readings) {
            if (fold[bytes[at]] != static_cast<unsigned char>(reading.bytes[reading.anchor]) ||
                inRecord < reading.anchor)
                continue;
            const size_t start = inRecord - reading.anchor, length = reading.bytes.size();
            const size_t telStart = offsetof(NoteRecord, tel);
            const bool inName = start + length <= fieldText(r.fio).size();
            const bool inPhone = start >= telStart && start - telStart + length <= fieldText(r.tel).size();
            if (!inName && !inPhone) continue;
            const unsigned char* from = bytes + size_t{record} * kRecordSize + start;
            candidate = true;
            for (size_t i = 0; i < length && candidate; ++i)
                candidate = fold[from[i]] == static_cast<unsigned char>(reading.bytes[i]);
            if (candidate) break;
        }
        if (!candidate) {
            ++at;
            continue;
        }
        if (checked(record)) found.push_back(record);
        at = (size_t{record} + 1) * kRecordSize;
    }
}
