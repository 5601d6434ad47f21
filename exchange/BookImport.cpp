#include "BookImport.h"

#include "CsvReader.h"
#include "Duplicates.h"
#include "EntryCheck.h"
#include "NotContacts.h"
#include "VCardReader.h"
#include "runtime/FileIdentity.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"
#include "text/ByteSpelling.h"
#include "text/InputLines.h"

#include <algorithm>
#include <new>
#include <unistd.h>

namespace {

// The record's fields as the user reads them in a warning.
std::string storedAs(const NoteRecord& record)
{
    std::string name, phone;
    ByteSpelling::plain().append(name, fieldText(record.fio));
    ByteSpelling::plain().append(phone, fieldText(record.tel));
    return textf("записано как «%s», телефон «%s», возраст %s", {name, phone, IntToStr(record.vozr)});
}

} // namespace

uint64_t ImportBatch::count(uint8_t note) const
{
    return static_cast<uint64_t>(
        std::count_if(notes.begin(), notes.end(), [&](const auto& noted) { return noted.second & note; }));
}

std::string ImportBatch::leftBehindSummary() const
{
    const std::string counts = leftBehindCountsText(leftBehind);
    return counts.empty() ? counts : textf("Не перенесено в книжку: %s", {counts});
}

std::string ImportBatch::leftBehindText(const LeftBehindEntry& entry) const
{
    std::string name;
    ByteSpelling::plain().append(name, fieldText(records[entry.record].fio));
    return textf("%s: «%s»: не перенесено в книжку: %s", {entry.where, name, leftBehindItemsText(entry.items)});
}

namespace {

// A record's counts of what it left behind, one byte a kind, 255 for that many or more.
constexpr uint64_t kMostPacked = 255;

uint64_t packed(const LeftBehindCounts& counts, bool& beyond)
{
    uint64_t bytes = 0;
    beyond = false;
    for (size_t kind = 0; kind < kLeftBehindKinds; ++kind) {
        const uint64_t count = std::min(counts.of[kind], kMostPacked);
        beyond |= count == kMostPacked;
        bytes |= count << (8 * kind);
    }
    return bytes;
}

LeftBehindCounts unpacked(uint64_t bytes)
{
    LeftBehindCounts counts;
    for (size_t kind = 0; kind < kLeftBehindKinds; ++kind) counts.of[kind] = (bytes >> (8 * kind)) & kMostPacked;
    return counts;
}

// What the stored record's entry leaves behind, counted, and kept piece by piece when asked.
void noteLeftBehind(ImportBatch& batch, size_t record, const ImportedEntry& entry, std::string where)
{
    batch.leftBehind += entry.leftBehind;
    bool beyond = false;
    batch.leftBehindOfRecords.emplace_back(record, packed(entry.leftBehind, beyond));
    if (beyond) batch.leftBehindBeyond.emplace_back(record, entry.leftBehind);
    if (!batch.keepLeftBehind) return;
    ImportBatch::LeftBehindEntry& kept = batch.leftBehindEntries.emplace_back(
        ImportBatch::LeftBehindEntry{record, std::move(where), entry.leftBehindItems});
    std::stable_sort(kept.items.begin(), kept.items.end(),
                     [](const LeftBehindItem& a, const LeftBehindItem& b) { return a.kind < b.kind; });
}

} // namespace

namespace {

// At most this many records are made room for before they come: pages never written
// cost nothing, but the room is address space all the same, and a file of many
// gigabytes that holds few entries (or none: a file of NUL bytes) must not ask for it.
constexpr size_t kMostRoomAhead = size_t{256} << 20;

void readFile(const std::string& fileName, const CalendarDay& today, ImportBatch& batch)
{
    InputLines in(fileName);
    // Room for as many records as there could be, so the growing list is seldom copied:
    // an entry takes at least this many bytes of text. Only room: when the system has
    // not so much to give, the list grows as the entries come.
    constexpr size_t kFewestBytesAnEntry = 32;
    const size_t room = std::min(in.size() / kFewestBytesAnEntry, kMostRoomAhead / sizeof(NoteRecord));
    try {
        batch.records.reserve(batch.records.size() + room);
        batch.hashes.reserve(batch.records.capacity());
    } catch (const std::bad_alloc&) {
    }
    // An image or a program is told as what it is, not as a CSV file without a name column.
    if (const std::string reason = notContactsReason(in); !reason.empty()) {
        ++batch.badEntries;
        batch.messages.push_back({fileName + ": " + reason, ImportBatch::kNoRecord, true});
        return;
    }
    std::vector<Problem> problems;
    std::vector<std::string> changes;
    uint64_t entries = 0;
    auto where = [&](size_t line) { return fileName + ":" + IntToStr(line) + ": "; };
    auto take = [&](const ImportedEntry& entry) {
        ++entries;
        problems.clear();
        changes.clear();
        if (const auto record = checkEntry(entry, problems, changes)) {
            // Nothing to store: no name (or one of only emoji, say), no phone, no age.
            if (record->fio[0] == '\0' && record->tel[0] == '\0' && !entry.age) {
                ++batch.emptyEntries;
                batch.messages.push_back(
                    {where(entry.line) +
                     (entry.name.empty()
                          ? std::string(_("предупреждение: нет ни имени, ни телефона, ни возраста; запись пропущена"))
                          : textf("предупреждение: в ФИО «%s» нет букв, а телефона и возраста нет; запись пропущена",
                                  {entry.name}))});
                return;
            }
            uint8_t notes = entry.age ? 0 : ImportBatch::kNoAge;
            if (!entry.changes.empty() || !changes.empty() || record->fio[0] == '\0') {
                notes |= ImportBatch::kChanged;
                // The changes are a list, each a sentence of its own, ended by what was stored.
                std::string told;
                if (record->fio[0] == '\0') told += std::string(_("нет ФИО")) + "; ";
                for (const std::string& change : entry.changes) told += change + "; ";
                for (const std::string& change : changes) told += change + "; ";
                batch.messages.push_back(
                    {where(entry.line) + textf("предупреждение: %s", {told + storedAs(*record)}), batch.records.size()});
            }
            if (notes != 0) batch.notes.emplace_back(batch.records.size(), notes);
            if (entry.leftBehind.any())
                noteLeftBehind(batch, batch.records.size(), entry, fileName + ":" + IntToStr(entry.line));
            batch.records.push_back(*record);
            batch.hashes.push_back(recordHash(*record));
            return;
        }
        ++batch.badEntries;
        for (const Problem& problem : problems)
            batch.messages.push_back({where(problem.line) + problem.what, ImportBatch::kNoRecord, true});
    };
    std::string_view first;
    bool any = false;
    while (!any && in.next(first)) any = !Trim(first).empty();
    if (any) {
        in.giveAgain();
        if (opensCard(first)) {
            readVCards(in, today, take, {}, batch.keepLeftBehind);
        } else {
            for (const Problem& note : readCsv(in, today, take, batch.keepLeftBehind))
                batch.messages.push_back({where(note.line) + textf("предупреждение: %s", {note.what})});
        }
    }
    // Empty, nothing but blanks and NUL bytes, a header and no rows: said, not passed over.
    if (entries == 0) batch.messages.push_back({fileName + ": " + _("предупреждение: в файле нет записей")});
}

} // namespace

void importFile(const std::string& fileName, const CalendarDay& today, ImportBatch& batch)
{
    try {
        readFile(fileName, today, batch);
    } catch (const std::bad_alloc&) {
        // What the reading held is let go as the exception unwinds: the message needs little.
        throw EInOutError(textf("Недостаточно памяти, чтобы прочитать файл %s (записей прочитано: %s)",
                                {fileName, IntToStr(static_cast<int64_t>(batch.records.size()))}));
    }
}

void leaveOutDuplicates(ImportBatch& batch, const char* bookFile)
{
    std::vector<NoteRecord, LargePageAllocator<NoteRecord>> book;
    BookReader reader(bookFile);
    book.reserve(reader.size() / sizeof(NoteRecord));
    for (auto records = reader.next(); !records.empty(); records = reader.next())
        for (const NoteRecord& record : records) book.push_back(withCleanTails(record));
    const std::vector<bool> repeated = repeatedRecords(book, batch.records, batch.hashes);
    if (std::find(repeated.begin(), repeated.end(), true) == repeated.end()) return;

    // The records kept move up in order; what is noted of one, and its warning, follow
    // it or go with it.
    std::vector<size_t> newIndex(batch.records.size(), ImportBatch::kNoRecord);
    size_t kept = 0;
    for (size_t i = 0; i < batch.records.size(); ++i) {
        if (repeated[i]) continue;
        newIndex[i] = kept;
        batch.records[kept] = batch.records[i];
        batch.hashes[kept] = batch.hashes[i];
        ++kept;
    }
    batch.duplicates += batch.records.size() - kept;
    batch.records.resize(kept);
    batch.hashes.resize(kept);
    std::erase_if(batch.notes, [&](auto& noted) {
        noted.first = newIndex[noted.first];
        return noted.first == ImportBatch::kNoRecord;
    });
    std::erase_if(batch.messages, [&](ImportBatch::Message& message) {
        if (message.record == ImportBatch::kNoRecord) return false;
        message.record = newIndex[message.record];
        return message.record == ImportBatch::kNoRecord;
    });
    // What a record left out left behind is no longer counted.
    std::erase_if(batch.leftBehindOfRecords, [&](auto& noted) {
        if (newIndex[noted.first] == ImportBatch::kNoRecord) {
            const auto whole = std::lower_bound(batch.leftBehindBeyond.begin(), batch.leftBehindBeyond.end(),
                                                noted.first, [](const auto& b, size_t r) { return b.first < r; });
            batch.leftBehind -= whole != batch.leftBehindBeyond.end() && whole->first == noted.first
                                    ? whole->second
                                    : unpacked(noted.second);
        }
        noted.first = newIndex[noted.first];
        return noted.first == ImportBatch::kNoRecord;
    });
    std::erase_if(batch.leftBehindBeyond, [&](auto& noted) {
        noted.first = newIndex[noted.first];
        return noted.first == ImportBatch::kNoRecord;
    });
    std::erase_if(batch.leftBehindEntries, [&](ImportBatch::LeftBehindEntry& entry) {
        entry.record = newIndex[entry.record];
        return entry.record == ImportBatch::kNoRecord;
    });
}

namespace {

// The append would overwrite what is being read.
void refuseTheBookAsInput(std::span<const std::string> inputs, const std::string& book)
{
    const FileIdentity bookFile = identityOf(book.c_str());
    if (!bookFile.exists) return;  // a book still to be made is no one's input
    for (const std::string& input : inputs) {
        const bool standardInput = input == "-";
        if ((standardInput ? identityOf(STDIN_FILENO) : identityOf(input.c_str())) == bookFile)
            throw EInOutError(
                standardInput
                    ? textf("стандартный ввод — это и есть книжка «%s»; книжку нельзя дописать из неё самой, "
                            "книжка не изменена",
                            {book})
                    : textf("файл «%s» — это и есть книжка «%s»; книжку нельзя дописать из неё самой, книжка не изменена",
                            {input, book}));
    }
}

} // namespace

void readImport(std::span<const std::string> files, const std::string& book, bool allowDuplicates,
                ImportBatch& batch)
{
    refuseTheBookAsInput(files, book);
    const CalendarDay today = localToday();
    for (const std::string& file : files) importFile(file, today, batch);
    if (!allowDuplicates) leaveOutDuplicates(batch, book.c_str());
}
