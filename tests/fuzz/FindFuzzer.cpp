// Any find text against any records: the batch search finds exactly the records that the
// record-by-record check finds, in order, and the parts a found record shows lie inside
// its listing line, never past a field's end.

#include "notebook/FindQuery.h"
#include "notebook/ListingText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "find fuzzer: %s\n", what);
        std::abort();
    }
}

} // namespace

// The input: the find text up to the first line break, then the records' bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    const FindQuery query(input.substr(0, lineEnd));
    const std::string_view bytes = input.substr(lineEnd + 1);
    std::vector<NoteRecord> records(bytes.size() / kRecordSize);
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * kRecordSize);

    std::vector<uint32_t> found, expected;
    query.findIn(records, found);
    for (uint32_t i = 0; i < records.size(); ++i) {
        const bool matches = query.matches(records[i]);
        if (matches) expected.push_back(i);
        const std::vector<FoundPart> parts = query.foundParts(records[i]);
        require(query.findsEverything() ? parts.empty() : parts.empty() != matches,
                "a found record shows no part, or one not found shows some");
        ListingText line;
        line.add(records[i]);
        size_t end = 0;
        for (const FoundPart& part : parts) {
            require(part.length > 0 && part.start >= end, "the parts are empty, overlap or are out of order");
            end = part.start + part.length;
        }
        require(end <= line.text().size(), "a part runs past the line's end");
    }
    require(found == expected, "the batch search and the record's own check disagree");
    return 0;
}
