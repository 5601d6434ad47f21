#include "Repeats.h"

#include "FindQuery.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace {

// An entry's key, and its place: entries of one key are side by side once sorted.
struct Keyed {
    uint64_t key;
    uint32_t place;
    bool operator<(const Keyed& other) const { return key < other.key; }
};

// The name as repeats compare names: folded as the find folds letters, without blanks
// (the bytes the find cuts its words at: control bytes, the space, the no-break space).
// Written into out, which holds a name's 60 bytes; how many were written.
size_t nameKey(const NoteRecord& record, char* out)
{
    const std::string_view fio = fieldText(record.fio);
    char folded[sizeof(NoteRecord::fio)];
    foldName(fio, folded);
    size_t size = 0;
    for (size_t i = 0; i < fio.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        if (byte > 0x20 && byte != 0xA0) out[size++] = folded[i];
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

// Joins the entries of each run of one number.
void joinNumbers(std::span<const NoteRecord> records, Unions& unions)
{
    std::vector<Keyed> keys;
    keys.reserve(records.size());
    for (uint32_t place = 0; place < records.size(); ++place)
        if (const uint64_t key = numberKey(records[place]); key != 0) keys.push_back({key, place});
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].key == keys[i - 1].key) unions.join(keys[i - 1].place, keys[i].place);
}

// Joins the entries of each name. Names are sorted by a hash of their key; within a run
// of one hash, each entry joins the first of the run whose name is its own, so that two
// names that only share a hash never make a repeat.
void joinNames(std::span<const NoteRecord> records, Unions& unions)
{
    std::vector<Keyed> keys;
    keys.reserve(records.size());
    char name[sizeof(NoteRecord::fio)];
    for (uint32_t place = 0; place < records.size(); ++place)
        if (const size_t size = nameKey(records[place], name); size > 0)
            keys.push_back({std::hash<std::string_view>{}(std::string_view(name, size)), place});
    std::sort(keys.begin(), keys.end());
    struct Known {
        std::string name;
        uint32_t place;
    };
    std::vector<Known> known;  // the names of the run so far, each with its first entry
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i == 0 || keys[i].key != keys[i - 1].key) known.clear();
        const std::string_view mine(name, nameKey(records[keys[i].place], name));
        const auto same = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.name == mine; });
        if (same == known.end())
            known.push_back({std::string(mine), keys[i].place});
        else
            unions.join(same->place, keys[i].place);
    }
}

} // namespace

RepeatGroups::RepeatGroups(std::span<const NoteRecord> records)
{
    const size_t count = records.size();
    Unions unions(count);
    joinNumbers(records, unions);
    joinNames(records, unions);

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
        throw EInOutError("В книжке " + std::string(fileName) + " больше 4294967295 записей: повторы в ней не найти");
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
