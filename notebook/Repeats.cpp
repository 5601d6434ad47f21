#include "Repeats.h"

#include "FindQuery.h"
#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// An entry's key, hashed, and its place: entries of one key are side by side once sorted.
struct Keyed {
    uint64_t hash;
    uint32_t place;
};

// The name as repeats compare names: folded as the find folds letters, without the
// blanks the find cuts its words at. Written into out, which holds a name's 60 bytes; how
// many were written.
size_t nameKey(const NoteRecord& record, char* out)
{
    // The whole field folded, then read up to its end: a zero byte folds to itself.
    char folded[sizeof(NoteRecord::fio)];
    foldName(std::string_view(record.fio, sizeof record.fio), folded);
    const char16_t* characters = cp1251::unicodeTable();
    size_t size = 0;
    for (size_t i = 0; i < sizeof folded && folded[i] != 0; ++i) {
        out[size] = folded[i];
        size += !isBlank(characters[static_cast<unsigned char>(folded[i])]);
    }
    return size;
}

// The number as one 64-bit key, exactly: its digits (at most sixteen, as a phone holds
// at most sixteen bytes) as a decimal value, with their count above them, so that 0123
// and 123 stay apart. None (0) for a number too short to make a repeat.
uint64_t numberKey(const NoteRecord& record)
{
    const std::string number = phoneNumber(fieldText(record.tel));
    if (number.size() < kShortestNumber) return 0;
    uint64_t value = 0;
    for (const char digit : number) value = value * 10 + static_cast<uint64_t>(digit - '0');
    return uint64_t{number.size()} << 54 | value;
}

// SplitMix64's finalizer: one to one, so numbers of one hash are one number, and the
// hashes spread evenly for the sort below.
uint64_t mixed(uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Sorts the keys by hash: a counting pass by the top bits into buckets of a dozen or so,
// then each bucket on its own. Twice as quick as one sort of the whole for a million
// keys, whose hashes are spread evenly.
void sortByHash(std::vector<Keyed>& keys)
{
    constexpr int kTopBits = 16;
    std::vector<uint32_t> starts((size_t{1} << kTopBits) + 1, 0);
    for (const Keyed& k : keys) ++starts[(k.hash >> (64 - kTopBits)) + 1];
    for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::vector<Keyed> sorted(keys.size());
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (const Keyed& k : keys) sorted[next[k.hash >> (64 - kTopBits)]++] = k;
    for (size_t b = 0; b + 1 < starts.size(); ++b)
        std::sort(sorted.begin() + starts[b], sorted.begin() + starts[b + 1],
                  [](const Keyed& x, const Keyed& y) { return x.hash < y.hash; });
    keys = std::move(sorted);
}

// The groups as they are joined, each known by its first entry: joining two groups
// keeps the smaller of their first places, so a group's root is its first entry.
class Unions {
public:
    explicit Unions(size_t count) : parent_(count)
    {
        for (size_t i = 0; i < count; ++i) parent_[i] = static_cast<uint32_t>(i);
    }

    uint32_t root(uint32_t place)
    {
        while (parent_[place] != place) {
            parent_[place] = parent_[parent_[place]];
            place = parent_[place];
        }
        return place;
    }

    void join(uint32_t a, uint32_t b)
    {
        a = root(a);
        b = root(b);
        if (a < b)
            parent_[b] = a;
        else if (b < a)
            parent_[a] = b;
    }

    std::vector<uint32_t>& parents() { return parent_; }

private:
    std::vector<uint32_t> parent_;
};

// Each entry's number and name, hashed, in one pass through the book.
struct Keys {
    std::vector<Keyed> numbers, names;

    explicit Keys(std::span<const NoteRecord> records)
    {
        numbers.reserve(records.size());
        names.reserve(records.size());
        char name[sizeof(NoteRecord::fio)];
        for (uint32_t place = 0; place < records.size(); ++place) {
            if (const uint64_t key = numberKey(records[place]); key != 0) numbers.push_back({mixed(key), place});
            if (const size_t size = nameKey(records[place], name); size > 0)
                names.push_back({std::hash<std::string_view>{}(std::string_view(name, size)), place});
        }
    }
};

// Joins the entries of each number.
void joinNumbers(std::vector<Keyed>& keys, Unions& unions)
{
    sortByHash(keys);
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].hash == keys[i - 1].hash) unions.join(keys[i - 1].place, keys[i].place);
}

// Joins the entries of each name. Within a run of one hash, an entry joins the run's
// first when their names are one; the rare other names of the run are sorted out one by
// one, so that two names that only share a hash never make a repeat.
void joinNames(std::span<const NoteRecord> records, std::vector<Keyed>& keys, Unions& unions)
{
    sortByHash(keys);
    constexpr size_t kAhead = 16;
    char first[sizeof(NoteRecord::fio)], name[sizeof(NoteRecord::fio)];
    for (size_t begin = 0, end = 0; begin < keys.size(); begin = end) {
        for (end = begin + 1; end < keys.size() && keys[end].hash == keys[begin].hash;) ++end;
        if (end - begin < 2) continue;
        if (end + kAhead < keys.size()) __builtin_prefetch(&records[keys[end + kAhead].place]);
        const std::string_view firstName(first, nameKey(records[keys[begin].place], first));
        std::vector<uint32_t> others;  // of other names with the same hash
        for (size_t i = begin + 1; i < end; ++i) {
            // The names are read in the order of their hashes, all over the book: asked
            // for ahead, the memory's latency no longer adds up entry by entry.
            if (i + kAhead < keys.size()) __builtin_prefetch(&records[keys[i + kAhead].place]);
            if (std::string_view(name, nameKey(records[keys[i].place], name)) == firstName)
                unions.join(keys[begin].place, keys[i].place);
            else
                others.push_back(keys[i].place);
        }
        for (size_t i = 0; i < others.size(); ++i) {
            const std::string_view one(first, nameKey(records[others[i]], first));
            for (size_t j = i + 1; j < others.size(); ++j)
                if (std::string_view(name, nameKey(records[others[j]], name)) == one) unions.join(others[i], others[j]);
        }
    }
}

} // namespace

RepeatGroups::RepeatGroups(std::span<const NoteRecord> records)
{
    const size_t count = records.size();
    if (count > std::numeric_limits<uint32_t>::max()) throw std::invalid_argument("more records than places");
    Unions unions(count);
    {
        Keys keys(records);
        joinNumbers(keys.numbers, unions);
        joinNames(records, keys.names, unions);
    }

    // Each entry's group by its first entry; then the groups' room in places_ in the
    // order of their first entries, and every entry of a group of two or more into it,
    // in book order.
    std::vector<uint32_t>& group = unions.parents();
    for (uint32_t place = 0; place < count; ++place) group[place] = unions.root(place);
    constexpr uint32_t kAlone = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> next(count, 0);  // first the sizes, then where the next entry goes
    for (uint32_t place = 0; place < count; ++place) ++next[group[place]];
    uint32_t total = 0;
    for (uint32_t place = 0; place < count; ++place) {
        if (group[place] != place) continue;
        if (next[place] < 2) {
            next[place] = kAlone;
            continue;
        }
        const uint32_t size = next[place];
        next[place] = total;
        total += size;
        ends_.push_back(total);
    }
    places_.resize(total);
    for (uint32_t place = 0; place < count; ++place)
        if (uint32_t& at = next[group[place]]; at != kAlone) places_[at++] = place;
}

WholeBook readWholeBook(const char* fileName)
{
    BookReader reader(fileName);
    const uint64_t count = reader.size() / kRecordSize;
    if (count > std::numeric_limits<uint32_t>::max())
        throw EInOutError(textf("В книжке %s больше 4294967295 записей: повторы в ней не найти", {fileName}));
    WholeBook book;
    book.reserve(count);
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        book.insert(book.end(), batch.begin(), batch.end());
    return book;
}

void listRepeats(ListingText& lines, const char* fileName)
{
    size_t last = 0;
    forEachRepeat(fileName, [&](size_t group, const NoteRecord& record, uint64_t place) {
        if (group != last) lines.addBlankLine();
        last = group;
        lines.add(record, place);
    });
}
