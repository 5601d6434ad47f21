#include "BookImport.h"

#include "CsvReader.h"
#include "EntryCheck.h"
#include "runtime/SysUtils.h"

#include <ctime>

void importFile(const std::string& fileName, const CalendarDay& today, ImportBatch& batch)
{
    InputLines in(fileName);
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
    const std::string* first = in.peek();
    while (first && Trim(*first).empty()) {
        std::string blank;
        in.next(blank);
        first = in.peek();
    }
    if (first && opensCard(*first))
        readVCards(in, today, take);
    else if (first)
        readCsv(in, take);
}

CalendarDay localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}
