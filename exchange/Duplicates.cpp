#include "Duplicates.h"

#include "runtime/LargePages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

// Two lanes, so that the multiplications of one word need not wait for the other's.
uint32_t recordHash(const NoteRecord& record)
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

namespace {

using Indices = std::vector<uint32_t, LargePageAllocator<uint32_t>>;

// The records grouped by the top bits of their hash, each group in index order.
constexpr int kGroupBits = 8;
constexpr size_t kGroups = size_t{1} << kGroupBits;

size_t groupOf(uint32_t hash)
{
    return hash >> (32 - kGroupBits);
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

std::vector<bool> repeatedRecords(std::span<const NoteRecord> book, std::span<const NoteRecord> added,
                                  std::span<const uint32_t> addedHashes)
{
    std::vector<bool> repeated(added.size());
    const size_t count = book.size() + added.size();
    if (added.empty()) return repeated;
    if (count > UINT32_MAX) throw std::length_error("too many records to compare");
    auto record = [&](uint32_t index) -> const NoteRecord& {
        return index < book.size() ? book[index] : added[index - book.size()];
    };
    // Eight bytes a record, each array read in order; only the table of one group is
    // looked up at random, and it is small enough to stay in the processor's cache.
    // One array for both, so that it is large enough for pages of its own.
    Indices both(2 * count);
    uint32_t* const hashes = both.data();
    uint32_t* const order = hashes + count;
    std::array<size_t, kGroups + 1> start{};
    for (uint32_t i = 0; i < count; ++i) {
        hashes[i] = i < book.size() ? recordHash(book[i]) : addedHashes[i - book.size()];
        ++start[groupOf(hashes[i]) + 1];
    }
    for (size_t group = 0; group < kGroups; ++group) start[group + 1] += start[group];
    std::array<size_t, kGroups> next{};
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (uint32_t i = 0; i < count; ++i) order[next[groupOf(hashes[i])]++] = i;

    // Within a group, an open-addressed table of the distinct records so far: an added
    // record equal to one of them repeats it.
    std::vector<uint32_t> table;
    for (size_t group = 0; group < kGroups; ++group) {
        const size_t size = start[group + 1] - start[group];
        size_t slots = 16;
        while (slots < 2 * size) slots *= 2;
        table.assign(slots, UINT32_MAX);
        for (size_t k = start[group]; k < start[group + 1]; ++k) {
            const uint32_t index = order[k];
            for (size_t slot = hashes[index] & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
                const uint32_t earlier = table[slot];
                if (earlier == UINT32_MAX) {
                    table[slot] = index;
                    break;
                }
                if (hashes[earlier] == hashes[index] &&
                    std::memcmp(&record(earlier), &record(index), sizeof(NoteRecord)) == 0) {
                    if (index >= book.size()) repeated[index - book.size()] = true;
                    break;
                }
            }
        }
    }
    return repeated;
}
