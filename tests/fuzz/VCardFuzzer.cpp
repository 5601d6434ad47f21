// Any bytes as a vCard file, through the reader and the check of each entry, as the
// import reads a file that opens with a card. What must hold, whatever the bytes:
// nothing reads out of bounds or overflows (the sanitizers); the file is either read to
// its end or refused with a told error (EInOutError, for text that is not text in its
// encoding); every entry comes in file order, each either stored as a valid entry of the
// book (which an export and import give back as it is) or refused with a reason; every
// line told lies in the file; and what the book cannot hold of an entry is named piece
// by piece as it is counted.

#include "ExchangeFuzz.h"

#include "exchange/VCardReader.h"
#include "runtime/SysUtils.h"
#include "text/InputLines.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile("cards.vcf", data, size);
    fuzz::EntryTally tally(fuzz::linesAtMost(data, size));
    try {
        InputLines in("cards.vcf");
        readVCards(
            in, fuzz::kToday,
            [&](const ImportedEntry& entry) {
                tally.take(entry);
                fuzz::requireNamedAsCounted(entry);
            },
            {}, true);
    } catch (const EInOutError& e) {
        fuzz::require(e.Message.find("cards.vcf") != std::string::npos, "an error that does not name the file");
    }
    return 0;
}
