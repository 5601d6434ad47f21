#include "ListingOrder.h"

#include "runtime/Cp1251.h"
#include "runtime/LargePages.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"

#include <unicode/ucol.h>

#include <endian.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// ICU's collation for Russian, opened once: opening it parses its rules, which costs more
// than ordering a small listing.
const UCollator& russianCollation()
{
    static const std::unique_ptr<UCollator, decltype(&ucol_close)> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, decltype(&ucol_close)> opened(ucol_open("ru", &status), &ucol_close);
        // Without the Russian rules the root's would put Latin first: no order at all is
        // better than one that looks right and is not.
        if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
            throw std::runtime_error(textf("Не удалось открыть правила ICU для сравнения русских имён: %s",
                                           {u_errorName(status)}));
        return opened;
    }();
    return *collator;
}

// Bytes in pages of their own, left unwritten until used: only the pages the keys take
// become resident, and growing moves no byte.
class KeyArena {
public:
    KeyArena() = default;
    KeyArena(const KeyArena&) = delete;
    KeyArena& operator=(const KeyArena&) = delete;
    ~KeyArena()
    {
        if (bytes_) unmapPages(bytes_, size_);
    }

    unsigned char* bytes() const { return bytes_; }
    size_t size() const { return size_; }
    void grow(size_t size)
    {
        bytes_ = static_cast<unsigned char*>(bytes_ ? remapPages(bytes_, size_, size) : mapPages(size));
        size_ = size;
    }

private:
    unsigned char* bytes_ = nullptr;
    size_t size_ = 0;
};

// The sort keys of the names, made once per entry into one arena and compared as bytes:
// a comparison of two names by the collator itself costs several times a comparison of
// their keys, and a sort compares each name some twenty times.
class NameKeys {
public:
    explicit NameKeys(std::span<const ReadRecord> entries) : collator_(russianCollation())
    {
        keyed_.reserve(entries.size());
        // Room for the key of a long Cyrillic name at each level; a longer one makes more.
        // Left unwritten: only the pages the keys take become resident.
        arena_.grow(entries.size() * 48 + kLongestKey + kSlack);
        for (uint64_t place = 0; place < entries.size(); ++place) add(entries[place].record, place);
    }

    std::vector<uint64_t> sorted()
    {
        sortFrom(keyed_.begin(), keyed_.end(), 0);
        std::vector<uint64_t> places;
        places.reserve(keyed_.size());
        for (const Keyed& k : keyed_) places.push_back(k.place);
        return places;
    }

private:
    // An entry's key as the sort sees it: sixteen of its bytes at a time as two numbers
    // (most names differ within them), where the key is in the arena, and the entry's
    // place, which decides between equal names.
    struct Keyed {
        uint64_t high, low;
        uint64_t key;
        uint64_t place;
        // Whether the key ends within these bytes.
        bool ends() const { return (low & 0xFF) == 0; }
        bool sameBytes(const Keyed& other) const { return high == other.high && low == other.low; }
    };
    using Iterator = std::vector<Keyed, LargePageAllocator<Keyed>>::iterator;

    static constexpr size_t kLongestKey = 1024;
    // Past the last key, for eightBytes.
    static constexpr size_t kSlack = 16;

    void makeRoom(size_t key)
    {
        if (arena_.size() - used_ < key + kSlack) arena_.grow(std::max(arena_.size() * 2, used_ + key + kSlack));
    }

    // The key's eight bytes from this offset on, the first most significant; zeros from
    // its terminator on. The arena has room past its last key, so eight bytes are always
    // there to load.
    uint64_t eightBytes(uint64_t at) const
    {
        uint64_t bytes;
        std::memcpy(&bytes, arena_.bytes() + at, sizeof bytes);
        bytes = le64toh(bytes);
        // The lowest byte that is zero, exactly: a borrow only carries towards the bytes
        // after it, which are cleared anyway.
        const uint64_t zeros = (bytes - 0x0101010101010101) & ~bytes & 0x8080808080808080;
        if (zeros != 0) {
            const int kept = std::countr_zero(zeros) / 8;
            bytes = kept == 0 ? 0 : bytes & (~uint64_t{0} >> (64 - 8 * kept));
        }
        return __builtin_bswap64(bytes);
    }

    // The key's sixteen bytes from this offset on into the entry's numbers.
    void loadBytes(Keyed& keyed, uint64_t at) const
    {
        keyed.high = eightBytes(at);
        keyed.low = (keyed.high & 0xFF) == 0 ? 0 : eightBytes(at + 8);
    }

    // Sorts keys that agree in their first `depth` bytes by sixteen bytes more at a time:
    // each key is looked up in the arena once per round, not at every comparison, where
    // the look-ups (cache misses) cost more than the sort itself.
    void sortFrom(Iterator begin, Iterator end, uint64_t depth)
    {
        std::sort(begin, end, [](const Keyed& a, const Keyed& b) {
            if (a.high != b.high) return a.high < b.high;
            return a.low != b.low ? a.low < b.low : a.place < b.place;
        });
        for (Iterator run = begin; run != end;) {
            Iterator next = run + 1;
            while (next != end && next->sameBytes(*run)) ++next;
            // A key is zero-terminated and holds no other zero byte: bytes that end in
            // zero end the key, and keys equal so far are equal; they stay in place order.
            if (next - run > 1 && !run->ends()) {
                for (Iterator k = run; k != next; ++k) loadBytes(*k, k->key + depth + 16);
                sortFrom(run, next, depth + 16);
            }
            run = next;
        }
    }

    void add(const NoteRecord& record, uint64_t place)
    {
        // The name as the window shows its letters (the code page's table from iconv).
        static const char16_t* const table = cp1251::unicodeTable();
        const std::string_view bytes = fieldText(record.fio);
        char16_t name[sizeof record.fio];
        for (size_t i = 0; i < bytes.size(); ++i) name[i] = table[static_cast<unsigned char>(bytes[i])];
        const auto length = static_cast<int32_t>(bytes.size());
        makeRoom(kLongestKey);
        auto room = static_cast<int32_t>(arena_.size() - used_ - kSlack);
        auto size = static_cast<size_t>(ucol_getSortKey(&collator_, name, length, arena_.bytes() + used_, room));
        if (size > static_cast<size_t>(room)) {
            makeRoom(size);
            room = static_cast<int32_t>(arena_.size() - used_ - kSlack);
            size = static_cast<size_t>(ucol_getSortKey(&collator_, name, length, arena_.bytes() + used_, room));
        }
        if (size == 0) {
            // Only a collator in error gives no key; the terminator alone sorts first.
            arena_.bytes()[used_] = 0;
            size = 1;
        }
        Keyed& keyed = keyed_.emplace_back(Keyed{0, 0, used_, place});
        loadBytes(keyed, used_);
        used_ += size;
    }

    const UCollator& collator_;
    KeyArena arena_;
    size_t used_ = 0;
    std::vector<Keyed, LargePageAllocator<Keyed>> keyed_;
};

std::vector<uint64_t> byAge(std::span<const ReadRecord> entries)
{
    struct Aged {
        int32_t age;
        uint64_t place;
    };
    std::vector<Aged, LargePageAllocator<Aged>> aged;
    aged.reserve(entries.size());
    for (uint64_t place = 0; place < entries.size(); ++place) aged.push_back({entries[place].record.vozr, place});
    std::sort(aged.begin(), aged.end(),
              [](const Aged& a, const Aged& b) { return a.age != b.age ? a.age < b.age : a.place < b.place; });
    std::vector<uint64_t> places;
    places.reserve(aged.size());
    for (const Aged& a : aged) places.push_back(a.place);
    return places;
}

void addInOrder(ListingText& lines, ListedEntries entries, ListingOrder order)
{
    // A listing already in another order, listed again: back to book order first, which
    // is the book's order itself and what every other order's ties keep.
    const auto byPlace = [](const ReadRecord& a, const ReadRecord& b) { return a.index < b.index; };
    if (!std::is_sorted(entries.begin(), entries.end(), byPlace)) std::sort(entries.begin(), entries.end(), byPlace);
    if (order != ListingOrder::kBook) {
        // Gathered into a second array, in the order: moving them into their places where
        // they are, cycle by cycle, saves that memory but waits for one cache miss after
        // another, and came out slower.
        const std::vector<uint64_t> places = orderOf(entries, order);
        ListedEntries ordered;
        ordered.reserve(entries.size());
        for (const uint64_t place : places) ordered.push_back(entries[place]);
        ListedEntries().swap(entries);
        entries = std::move(ordered);
    }
    lines.addLines(std::move(entries));
}

} // namespace

std::vector<uint64_t> orderOf(std::span<const ReadRecord> entries, ListingOrder order)
{
    switch (order) {
    case ListingOrder::kName:
        return NameKeys(entries).sorted();
    case ListingOrder::kAge:
        return byAge(entries);
    case ListingOrder::kBook:
        break;
    }
    std::vector<uint64_t> places(entries.size());
    for (uint64_t place = 0; place < places.size(); ++place) places[place] = place;
    return places;
}

ListingText listingInOrder(ListedEntries entries, ListingOrder order)
{
    ListingText lines;
    addInOrder(lines, std::move(entries), order);
    return lines;
}

void listAll(ListingText& lines, ListingOrder order)
{
    if (order == ListingOrder::kBook) return listAll(lines);
    ListedEntries entries;
    {
        BookReader reader;
        entries.reserve(reader.size() / kRecordSize);
        uint64_t index = 0;
        for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
            for (const NoteRecord& record : batch) entries.push_back({index++, record});
    }
    addInOrder(lines, std::move(entries), order);
}
