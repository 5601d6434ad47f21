// Any book through an export and back: arbitrary bytes as NoteBook.dat, exported as
// vCard and as CSV, and each export imported as into an empty book, every entry kept
// (as notebook-import --allow-duplicates keeps repeated ones). What must come back:
//
// 1. The book is its whole records: the bytes of a torn last record are no entry, and
//    the export says how many whole ones it wrote.
// 2. A valid entry is a record whose name ends within its 60 bytes and whose phone ends
//    within its 16, each before its end only characters of Windows-1251 that are no
//    control characters (not the byte 0x98 either, which the code page leaves undefined);
//    its age is any number. What lies after a field's end is no part of the entry: the
//    import writes zero bytes there (withCleanTails), so that is what comes back.
// 3. A book of valid entries comes back as the same bytes but for those tails: record for
//    record, in order, none refused, none left out, and none told as changed but one
//    without a name (told "нет ФИО", and stored as it was). So a phone that begins with
//    "tel:" keeps it, and a CSV field that the export wrote with an apostrophe in front,
//    against spreadsheet formulas, comes back without it.
// 4. An entry that is not valid is refused, or stored changed and told so; the valid
//    entries of such a book still come back unchanged and in their order, and every
//    entry is stored or refused. Whatever is stored is a valid entry.

#include "ExchangeFuzz.h"

#include "exchange/BookExport.h"
#include "exchange/BookImport.h"
#include "store/NoteFile.h"

#include <vector>

namespace {

// The records that must come back, in order: the valid entries with clean tails.
std::vector<NoteRecord> validEntries(const uint8_t* data, size_t records, size_t& invalid)
{
    std::vector<NoteRecord> valid;
    invalid = 0;
    for (size_t i = 0; i < records; ++i) {
        NoteRecord record;
        std::memcpy(&record, data + i * sizeof(NoteRecord), sizeof record);
        if (fuzz::validEntry(record))
            valid.push_back(withCleanTails(record));
        else
            ++invalid;
    }
    return valid;
}

bool same(const NoteRecord& a, const NoteRecord& b)
{
    return std::memcmp(&a, &b, sizeof(NoteRecord)) == 0;
}

void roundTrip(ExportFormat format, const char* fileName, size_t records,
               const std::vector<NoteRecord>& valid, size_t invalid)
{
    {
        OutputFile output(fileName);
        fuzz::require(exportBook(kBookFileName, format, output) == records, "the export counts other records");
        output.commit();
    }
    ImportBatch batch;
    importFile(fileName, fuzz::kToday, batch);
    const auto& stored = batch.records;
    fuzz::require(batch.emptyEntries == 0, "an entry left out as empty");
    fuzz::require(stored.size() + batch.badEntries == records, "an entry neither stored nor refused");
    for (const NoteRecord& record : stored) {
        fuzz::require(fuzz::validEntry(record), "stored a record that is no valid entry");
        fuzz::require(same(record, withCleanTails(record)), "stored bytes after a field's end");
    }
    if (invalid == 0) {
        fuzz::require(batch.badEntries == 0, "a valid entry refused");
        for (size_t i = 0; i < records; ++i)
            fuzz::require(same(stored[i], valid[i]), "a valid entry came back changed");
        for (const auto& [index, note] : batch.notes)
            fuzz::require(!(note & ImportBatch::kChanged) || stored[index].fio[0] == '\0',
                          "a valid entry told as changed");
        fuzz::require(batch.withoutAge() == 0, "an age lost");
        return;
    }
    // The valid entries among the others, in order; each of the others stored is told.
    fuzz::require(batch.badEntries <= invalid, "a valid entry refused");
    size_t matched = 0;
    for (const NoteRecord& record : stored)
        if (matched < valid.size() && same(record, valid[matched])) ++matched;
    fuzz::require(matched == valid.size(), "a valid entry lost or changed among invalid ones");
    fuzz::require(batch.changed() >= stored.size() - valid.size(), "an invalid entry stored changed untold");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile(kBookFileName, data, size);
    const size_t records = size / sizeof(NoteRecord);
    size_t invalid = 0;
    const std::vector<NoteRecord> valid = validEntries(data, records, invalid);
    roundTrip(ExportFormat::VCard, "book.vcf", records, valid, invalid);
    roundTrip(ExportFormat::Csv, "book.csv", records, valid, invalid);
    return 0;
}
