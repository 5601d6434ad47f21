#include "ListingOrder.h"

#include "runtime/Cp1251.h"
#include "runtime/LargePages.h"
#include "store/NoteFile.h"

#include <unicode/ucol.h>

#include <algorithm>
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
            throw std::runtime_error(std::string("Не удалось открыть правила ICU для сравнения русских имён: ") +
                                     u_errorName(status));
        return opened;
    }();
    return *collator;
}

// The sort keys of the names, made once per entry into one arena and compared as bytes:
// a comparison of two names by the collator itself costs several times a comparison of
// their keys, and a sort compares each name some twenty times.
class NameKeys {
public:
    // An entry's key: its first eight bytes as one number (most names differ there), the
    // rest in the arena, and the entry's place, which decides between equal names.
    struct Keyed {
        uint64_t head;
        uint64_t rest;  // the arena's offset of the key's ninth byte
        uint64_t place;
    };

    explicit NameKeys(std::span<const ReadRecord> entries) : collator_(russianCollation())
    {
        keyed_.reserve(entries.size());
        // Room for a key of a long Cyrillic name at each level; a longer one makes more.
        arena_.resize(entries.size() * 48 + kLongestKey);
        for (uint64_t place = 0; place < entries.size(); ++place) add(entries[place].record, place);
    }

    std::vector<uint64_t> sorted()
    {
        const unsigned char* arena = arena_.data();
        std::sort(keyed_.begin(), keyed_.end(), [arena](const Keyed& a, const Keyed& b) {
            if (a.head != b.head) return a.head < b.head;
            // A key is zero-terminated and holds no other zero byte: when the head ends
            // in zero, both keys ended within it and are equal.
            if ((a.head & 0xFF) != 0) {
                const int rest = std::strcmp(reinterpret_cast<const char*>(arena + a.rest),
                                             reinterpret_cast<const char*>(arena + b.rest));
                if (rest != 0) return rest < 0;
            }
            return a.place < b.place;
        });
        std::vector<uint64_t> places;
        places.reserve(keyed_.size());
        for (const Keyed& k : keyed_) places.push_back(k.place);
        return places;
    }

private:
    static constexpr size_t kLongestKey = 1024;

    void add(const NoteRecord& record, uint64_t place)
    {
        // The name as the window shows its letters (the code page's table from iconv).
        static const char16_t* const table = cp1251::unicodeTable();
        const std::string_view bytes = fieldText(record.fio);
        char16_t name[sizeof record.fio];
        for (size_t i = 0; i < bytes.size(); ++i) name[i] = table[static_cast<unsigned char>(bytes[i])];
        const auto length = static_cast<int32_t>(bytes.size());
        if (arena_.size() - used_ < kLongestKey) arena_.resize(std::max(arena_.size() * 2, used_ + kLongestKey));
        unsigned char* key = arena_.data() + used_;
        auto room = static_cast<int32_t>(arena_.size() - used_);
        auto size = static_cast<size_t>(ucol_getSortKey(&collator_, name, length, key, room));
        if (size > static_cast<size_t>(room)) {
            arena_.resize(used_ + size);
            key = arena_.data() + used_;
            room = static_cast<int32_t>(arena_.size() - used_);
            size = static_cast<size_t>(ucol_getSortKey(&collator_, name, length, key, room));
        }
        uint64_t head = 0;
        for (size_t i = 0; i < 8; ++i) head = head << 8 | (i < size ? key[i] : 0);
        keyed_.push_back({head, used_ + 8, place});
        used_ += size;
    }

    const UCollator& collator_;
    std::vector<unsigned char, LargePageAllocator<unsigned char>> arena_;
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
    if (order != ListingOrder::kBook) {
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
