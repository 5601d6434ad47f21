// Arbitrary bytes as NoteBook.dat, through everything that reads the book: every
// record is handed over whole and unchanged, every line and search result agrees with
// what is worked out here straight from the bytes, and nothing reads past a field. The
// repeats are the groups worked out here pair by pair from each entry's number and name.

#include "notebook/AgeDistribution.h"
#include "notebook/FindQuery.h"
#include "notebook/Listing.h"
#include "notebook/ListingText.h"
#include "notebook/Repeats.h"
#include "notebook/Search.h"
#include "runtime/Cp1251.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

// Ends the process with abort rather than an exception or a return code, since a crash is what the
// fuzzer records as a failing input.
void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "book fuzzer: %s\n", what);
        std::abort();
    }
}

// The bytes of record i of the input, as the file holds them.
struct RawRecord {
    const uint8_t* bytes;

    // A field ends at its first zero byte, or at its full width when it has none: 60 nonzero bytes
    // give a 60-character name. memchr is bounded by the width, so the search stays inside the
    // field.
    std::string text(size_t offset, size_t width) const
    {
        const void* zero = std::memchr(bytes + offset, 0, width);
        const size_t length = zero ? static_cast<const uint8_t*>(zero) - (bytes + offset) : width;
        return std::string(reinterpret_cast<const char*>(bytes + offset), length);
    }
    std::string fio() const { return text(0, 60); }
    std::string tel() const { return text(60, 16); }
    int32_t vozr() const
    {
        // Little-endian, so FB FF FF FF is -5. The top byte is widened to unsigned first, because
        // a byte of 0x80 or more shifted by 24 would overflow int.
        const uint32_t u = bytes[76] | bytes[77] << 8 | bytes[78] << 16 | uint32_t{bytes[79]} << 24;
        return static_cast<int32_t>(u);
    }
    std::string line() const
    {
        return fio() + "\t\xD2\xE5\xEB: " + tel() + "\t\xC2\xEE\xE7\xF0\xE0\xF1\xF2: " +
               std::to_string(vozr());
    }
};

std::u16string shownField(const std::string& bytes)
{
    std::u16string text;
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xC8 would be negative and
        // pass the test for control bytes.
        const unsigned char b = static_cast<unsigned char>(c);
        // A tab inside a field becomes U+2409, so it can't be confused with the tabs and line
        // breaks that separate fields and records.
        text += b < 0x20 ? static_cast<char16_t>(0x2400 + b) : b == 0x7F ? u'\u2421' : cp1251::toUnicode(b);
    }
    return text;
}

template <class Match>
size_t countRaw(const uint8_t* data, size_t records, Match match)
{
    size_t n = 0;
    for (size_t i = 0; i < records; ++i) n += match(RawRecord{data + i * 80});
    return n;
}

size_t countFound(int mode, const std::string& text)
{
    size_t n = 0;
    findRecords(mode, text, [&](const NoteRecord&) { ++n; });
    return n;
}

// The groups of repeats the slow way: every two entries of one number or one name joined,
// each group by its first entry, the groups in that order.
std::vector<std::vector<uint32_t>> repeatsPairByPair(const uint8_t* data, size_t records)
{
    std::vector<std::string> numbers(records), names(records);
    for (size_t i = 0; i < records; ++i) {
        const RawRecord r{data + i * 80};
        numbers[i] = phoneNumber(r.tel());
        const std::string fio = r.fio();
        std::string folded(fio.size(), '\0');
        foldName(fio, folded.data());
        for (const char c : folded)
            if (!isBlank(cp1251::toUnicode(static_cast<unsigned char>(c)))) names[i] += c;
    }
    std::vector<uint32_t> group(records);
    std::iota(group.begin(), group.end(), 0);
    auto join = [&](uint32_t from, uint32_t to) {
        for (uint32_t& g : group)
            if (g == from) g = to;
    };
    for (uint32_t i = 0; i < records; ++i)
        for (uint32_t j = i + 1; j < records; ++j)
            if ((numbers[i].size() >= kShortestNumber && numbers[i] == numbers[j]) ||
                (!names[i].empty() && names[i] == names[j]))
                join(std::max(group[i], group[j]), std::min(group[i], group[j]));
    std::map<uint32_t, std::vector<uint32_t>> byFirst;
    for (uint32_t i = 0; i < records; ++i) byFirst[group[i]].push_back(i);
    std::vector<std::vector<uint32_t>> groups;
    for (auto& [first, members] : byFirst)
        if (members.size() >= 2) groups.push_back(std::move(members));
    return groups;
}

} // namespace

// A writable array, because mkdtemp replaces the X's in place; global, so that the exit handler
// can still read the name.
char workFolder[] = "/tmp/notebook-fuzz-XXXXXX";

// rmdir removes only an empty folder, so the book has to go first.
void removeWorkFolder()
{
    ::unlink((std::string(workFolder) + "/" + kBookFileName).c_str());
    ::rmdir(workFolder);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    require(::mkdtemp(workFolder) != nullptr && ::chdir(workFolder) == 0, "no working folder");
    std::atexit(removeWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(kBookFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(out.good(), "cannot write the book");
    }
    const size_t records = size / 80;

    size_t visited = 0;
    forEachRecord([&](const NoteRecord& r) {
        require(visited < records, "more records than whole ones in the file");
        require(std::memcmp(&r, data + visited * 80, 80) == 0, "record differs from the file");
        ++visited;
    });
    require(visited == records, "records missed");

    size_t listed = 0;
    forEachRecord([&](const NoteRecord& r) {
        require(formatRecordLine(r) == RawRecord{data + listed * 80}.line(), "wrong line");
        ++listed;
    });

    // The listing as the window shows it: the lines in UTF-16, a line break between, and
    // every control byte of a field as its picture.
    std::u16string shown;
    for (size_t i = 0; i < records; ++i) {
        const RawRecord r{data + i * 80};
        if (i > 0) shown += u'\n';
        shown += shownField(r.fio()) + u"\tТел: " + shownField(r.tel()) + u"\tВозраст: ";
        for (const char digit : std::to_string(r.vozr())) shown += static_cast<char16_t>(digit);
    }
    ListingText listing;
    listAll(listing);
    require(listing.text() == shown && listing.lines() == records, "window listing");

    // Criteria taken from the first record when there is one, so searches do find things.
    const RawRecord first{records ? data : reinterpret_cast<const uint8_t*>("")};
    const std::string age = records ? std::to_string(first.vozr()) : "7";
    const std::string letter = records ? first.fio().substr(0, 1) : "";
    const std::string phone = records ? std::string(" ").append(first.tel()).append("\t") : "";

    require(countFound(kFindAge, age) ==
                countRaw(data, records, [&](RawRecord r) { return std::to_string(r.vozr()) == age; }),
            "age search");
    require(countFound(kFindLetter, letter) ==
                countRaw(data, records, [&](RawRecord r) { return r.bytes[0] == (letter.empty() ? 0 : uint8_t(letter[0])); }),
            "letter search");
    const std::string trimmed(Trim(phone));
    require(countFound(kFindPhone, phone) ==
                countRaw(data, records, [&](RawRecord r) { return r.tel() == trimmed; }),
            "phone search");
    bool failed = false;
    try {
        countFound(kFindAge, "x");
    } catch (const EConvertError&) {
        failed = true;
    }
    require(failed == (records > 0), "a bad age fails exactly when there is a record to test");

    const AgeDistribution d = ageDistribution();
    uint64_t total = 0;
    for (int g = 0; g < kAgeGroups; ++g) {
        const uint64_t expected = countRaw(data, records, [&](RawRecord r) {
            const int32_t v = r.vozr();
            return (v < 16 ? 0 : v < 25 ? 1 : v < 40 ? 2 : 3) == g;
        });
        require(d.groups[g].count == expected, "group count");
        require(d.groups[g].percent == (records ? int(expected * 100 / records) : 0), "percent");
        require(d.groups[g].top + d.groups[g].height == 240 && d.groups[g].height >= 1, "bar");
        total += expected;
    }
    require(total == records, "every record in one group");

    std::vector<std::vector<uint32_t>> repeats;
    forEachRepeat(kBookFileName, [&](size_t group, const NoteRecord& r, uint64_t place) {
        require(place < records && std::memcmp(&r, data + place * 80, 80) == 0, "a repeat's record");
        if (group == repeats.size()) repeats.emplace_back();
        require(group + 1 == repeats.size(), "groups in turn");
        repeats.back().push_back(static_cast<uint32_t>(place));
    });
    require(repeats == repeatsPairByPair(data, records), "repeats");
    return 0;
}
