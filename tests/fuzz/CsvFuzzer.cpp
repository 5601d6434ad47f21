// Any bytes as a CSV file, through the reader and the check of each entry, as the import
// reads a file that does not open with a card. What must hold, whatever the bytes:
// nothing reads out of bounds or overflows (the sanitizers); the file is either read to
// its end or refused with a told error (EInOutError); every row comes in file order,
// each either stored as a valid entry of the book (which an export and import give back
// as it is) or refused with a reason; every line told, of a row or of the header, lies
// in the file; and what the book cannot hold of a row is named piece by piece as it is
// counted.

#include "ExchangeFuzz.h"

#include "exchange/CsvReader.h"
#include "runtime/SysUtils.h"
#include "text/InputLines.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile("contacts.csv", data, size);
    fuzz::EntryTally tally(fuzz::linesAtMost(data, size));
    try {
        InputLines in("contacts.csv");
        // As the import does: a file of nothing but blank lines has no header to read.
        std::string_view first;
        bool any = false;
        while (!any && in.next(first)) any = !Trim(first).empty();
        if (!any) return 0;
        in.giveAgain();
        const auto take = [&](const ImportedEntry& entry) {
            tally.take(entry);
            fuzz::requireNamedAsCounted(entry);
        };
        for (const Problem& note : readCsv(in, fuzz::kToday, take, true)) tally.checkProblem(note);
    } catch (const EInOutError& e) {
        fuzz::require(e.Message.find("contacts.csv") != std::string::npos, "an error that does not name the file");
    }
    return 0;
}
