#include "BookImport.h"

#include "CsvReader.h"
#include "EntryCheck.h"
#include "runtime/SysUtils.h"

void importFile(const std::string& fileName, const CalendarDay& today, ImportBatch& batch)
{
    InputLines in(fileName);
    // Room for as many records as there could be, so the growing list is never copied: an
    // entry takes at least this many bytes of text, and pages never written cost nothing.
    constexpr size_t kFewestBytesAnEntry = 32;
    batch.records.reserve(batch.records.size() + in.size() / kFewestBytesAnEntry);
    std::vector<Problem> problems;
    auto take = [&](const ImportedEntry& entry) {
        problems.clear();
        if (const auto record = checkEntry(entry, problems)) {
            batch.records.push_back(*record);
            if (!entry.age) ++batch.withoutAge;
            return;
        }
        ++batch.badEntries;
        for (const Problem& problem : problems)
            batch.problems.push_back(fileName + ":" + IntToStr(problem.line) + ": " + problem.what);
    };
    std::string_view first;
    while (in.next(first) && Trim(first).empty()) {
    }
    if (first.empty()) return;  // nothing but blank lines
    in.giveAgain();
    if (opensCard(first))
        readVCards(in, today, take);
    else
        readCsv(in, take);
}
