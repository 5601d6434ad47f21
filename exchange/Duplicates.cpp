#include "Duplicates.h"

#include "runtime/LargePages.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Two lanes, so that the multiplications of one word need not wait for the other's.
uint32_t hashOf(const NoteRecord& record)
{
    uint64_t words[sizeof(NoteRecord) / 8];
    std::memcpy(words, &record, sizeof words);
    uint64_t a = 0x243F6A8885A308D3ull, b = 0x13198A2E03707344ull;
    for (size_t i = 0; i < std::size(words); i += 2) {
        a = (a ^ words[i]) * 0x9E3779B97F4A7C15ull;
        b = (b ^ words[i + 1]) * 0xC2B2AE3D27D4EB4Full;
        a ^= a >> 29;
        b ^= b >> 31;
    }
    const uint64_t h = (a ^ (b >> 17) ^ (b << 47)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(h >> 32);
}

using Keys = std::vector<uint64_t, LargePageAllocator<uint64_t>>;

// Sorted by the hash in the high half; among equal hashes the index in the low half
// stays in order (a stable radix sort), so the first of equal records comes first. Three
// passes of 11, 11 and 10 bits, their counts taken in one reading.
void sortByHash(Keys& keys)
{
    constexpr int kShifts[] = {32, 43, 54};
    constexpr size_t kDigits = 2048;
    std::vector<size_t> start(std::size(kShifts) * kDigits);
    for (uint64_t key : keys)
        for (size_t pass = 0; pass < std::size(kShifts); ++pass)
            ++start[pass * kDigits + ((key >> kShifts[pass]) & (kDigits - 1))];
    Keys other(keys.size());
    for (size_t pass = 0; pass < std::size(kShifts); ++pass) {
        size_t* const first = &start[pass * kDigits];
        size_t sum = 0;
        for (size_t digit = 0; digit < kDigits; ++digit) sum += std::exchange(first[digit], sum);
        for (uint64_t key : keys) other[first[(key >> kShifts[pass]) & (kDigits - 1)]++] = key;
        keys.swap(other);
    }
}

} // namespace

NoteRecord withCleanTails(const NoteRecord& record)
{
    NoteRecord clean{};
    const std::string_view fio = fieldText(record.fio), tel = fieldText(record.tel);
    std::memcpy(clean.fio, fio.data(), fio.size());
    std::memcpy(clean.tel, tel.data(), tel.size());
    clean.vozr = record.vozr;
    // A text that fills its field without a terminator reads as the whole field.
    return clean;
}

std::vector<bool> repeatedRecords(std::span<const NoteRecord> book, std::span<const NoteRecord> added)
{
    std::vector<bool> repeated(added.size());
    if (added.empty()) return repeated;
    auto record = [&](uint32_t index) -> const NoteRecord& {
        return index < book.size() ? book[index] : added[index - book.size()];
    };
    Keys keys(book.size() + added.size());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = uint64_t{hashOf(record(static_cast<uint32_t>(i)))} << 32 | i;
    sortByHash(keys);
    // Within each run of one hash, an added record equal to one before it repeats it.
    // The run's distinct records are few (equal hashes of unequal records are rare), so
    // even a file of one entry a million times is read in linear time.
    std::vector<uint32_t> distinct;
    for (size_t run = 0; run < keys.size();) {
        size_t end = run + 1;
        while (end < keys.size() && keys[end] >> 32 == keys[run] >> 32) ++end;
        if (end - run > 1) {
            distinct.clear();
            for (size_t i = run; i < end; ++i) {
                const auto index = static_cast<uint32_t>(keys[i]);
                const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](uint32_t earlier) {
                    return std::memcmp(&record(earlier), &record(index), sizeof(NoteRecord)) == 0;
                });
                if (!seen) distinct.push_back(index);
                else if (index >= book.size()) repeated[index - book.size()] = true;
            }
        }
        run = end;
    }
    return repeated;
}
