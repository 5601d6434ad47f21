// Any bytes as a contact's card, changed to hold another name, phone and age, as the sync
// changes a card where the book changed its entry. What must hold, whatever the bytes:
// nothing reads out of bounds or overflows (the sanitizers); a file the import reads as
// one card is changed into a card the import reads as the new entry, whose lines the
// book does not hold are all there still; anything else is left alone or refused with a
// told error that names the file.

#include "ExchangeFuzz.h"

#include "exchange/BookImport.h"
#include "exchange/CardEdit.h"
#include "runtime/SysUtils.h"

#include <algorithm>

namespace {

// The entries the file gives the import, or none when it gives not exactly one.
std::optional<NoteRecord> readAs(const char* file)
{
    ImportBatch batch;
    try {
        importFile(file, fuzz::kToday, batch);
    } catch (const EInOutError&) {
        return std::nullopt;
    }
    if (batch.records.size() != 1 || batch.badEntries != 0) return std::nullopt;
    return batch.records.front();
}

bool sameRecord(const NoteRecord& a, const NoteRecord& b)
{
    return fieldText(a.fio) == fieldText(b.fio) && fieldText(a.tel) == fieldText(b.tel) && a.vozr == b.vozr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile("card.vcf", data, size);
    const std::optional<NoteRecord> was = readAs("card.vcf");
    if (!was) return 0;
    // Each field changed alone, and all three: the first byte of the input picks which.
    const unsigned pick = size ? data[0] % 4 : 3;
    NoteRecord now = *was;
    if (pick == 0 || pick == 3) now = makeRecord("\xCF\xE5\xF2\xF0\xEE\xE2 \xCF\xB8\xF2\xF0 \xC8\xE2\xE0\xED\xEE\xE2\xE8\xF7",
                                                 fieldText(now.tel), now.vozr);  // Петров Пётр Иванович
    if (pick == 1 || pick == 3) now = makeRecord(fieldText(now.fio), "+7 912 555-66", now.vozr);
    if (pick == 2 || pick == 3) now.vozr = was->vozr == 47 ? 48 : 47;
    std::optional<EditedCard> edit;
    try {
        edit = editCard("card.vcf", *was, now, fuzz::kToday);
    } catch (const EInOutError& e) {
        fuzz::require(e.Message.find("card.vcf") != std::string::npos, "an error that does not name the file");
        return 0;
    }
    if (!edit) return 0;
    fuzz::require(edit->changed(), "a changed entry whose card did not change");
    fuzz::writeFile("edited.vcf", reinterpret_cast<const uint8_t*>(edit->bytes.data()), edit->bytes.size());
    const std::optional<NoteRecord> reread = readAs("edited.vcf");
    fuzz::require(reread && sameRecord(*reread, now), "the changed card does not read as the entry it was made for");
    return 0;
}
