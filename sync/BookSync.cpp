#include "BookSync.h"

#include "CardFolder.h"
#include "SequenceDiff.h"
#include "SyncState.h"
#include "exchange/BookImport.h"
#include "exchange/CardEdit.h"
#include "exchange/OutputFile.h"
#include "exchange/VCardWriter.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"
#include "text/ByteSpelling.h"
#include "text/InputLines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace {

// Where a card changed elsewhere is kept when the book deleted its entry: a hidden folder,
// which neither vdirsyncer nor the round reads as a card.
constexpr char kDeletedCards[] = ".notebook-sync-deleted";

// The folder's lock, held for the whole round: a second sync waits for the first.
class FolderLock {
public:
    FolderLock(const std::string& name, const std::function<void()>& onWait)
    {
        fd_ = sys::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw EInOutError(textf("Не удалось открыть %s: %s", {name, std::strerror(errno)}));
        const auto giveUp = std::chrono::steady_clock::now() + kSyncLockTimeout;
        bool told = false;
        while (sys::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
                sys::close(fd_);
                throw EInOutError(error == EWOULDBLOCK
                                      ? textf("Папку %s больше 10 минут синхронизирует другой запуск; ничего не записано",
                                              {name.substr(0, name.rfind('/'))})
                                      : textf("Не удалось заблокировать %s: %s", {name, std::strerror(error)}));
            }
            if (!told && onWait) onWait();
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~FolderLock() { sys::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

std::vector<NoteRecord> readBook(const std::string& name)
{
    std::vector<NoteRecord> book;
    BookReader reader(name.c_str());
    book.reserve(reader.size() / sizeof(NoteRecord));
    for (auto records = reader.next(); !records.empty(); records = reader.next())
        book.insert(book.end(), records.begin(), records.end());
    return book;
}

uint64_t entryHash(const NoteRecord& record)
{
    return contentHash(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

// What a user recognises an entry by.
std::string shown(const NoteRecord& record)
{
    std::string name, phone;
    ByteSpelling::plain().append(name, fieldText(record.fio));
    ByteSpelling::plain().append(phone, fieldText(record.tel));
    return textf("«%s», телефон «%s», возраст %s", {name, phone, IntToStr(record.vozr)});
}

using Key = std::tuple<std::string, std::string, int32_t>;
Key keyOf(const NoteRecord& record)
{
    return {std::string(fieldText(record.fio)), std::string(fieldText(record.tel)), record.vozr};
}

// The card's UID, its folded lines joined, or an empty text when it has none.
std::string cardUid(std::string_view bytes)
{
    std::string line;
    auto uidOf = [](const std::string& text) -> std::optional<std::string> {
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return std::nullopt;
        std::string name = text.substr(0, std::min(colon, text.find(';')));
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (name != "UID") return std::nullopt;
        return text.substr(colon + 1);
    };
    for (size_t at = 0; at <= bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view part = bytes.substr(at, end - at);
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        if (!part.empty() && (part[0] == ' ' || part[0] == '\t')) {
            line.append(part.substr(1));
        } else {
            if (auto uid = uidOf(line)) return *uid;
            line.assign(part);
        }
        at = end + 1;
    }
    if (auto uid = uidOf(line)) return *uid;
    return {};
}

// A card read by the import's rules: its entry, or why it cannot be stored.
struct ReadCard {
    std::optional<NoteRecord> record;
    std::vector<std::string> problems, warnings;
    LeftBehindCounts leftBehind;  // what the book cannot hold of the contact
};

ReadCard readCard(const std::string& path, const CalendarDay& today)
{
    ImportBatch batch;
    ReadCard card;
    try {
        importFile(path, today, batch);
    } catch (const EUnreadableText& e) {
        // A card no reader can take (a photo put in one line longer than a reader holds)
        // is refused like any other that cannot be stored: alone, so that it stops
        // neither the round nor the rounds after it. A read that failed still stops them.
        card.problems.push_back(e.Message);
        return card;
    }
    for (const ImportBatch::Message& message : batch.messages)
        (message.refusal || batch.records.size() != 1 ? card.problems : card.warnings).push_back(message.text);
    if (batch.badEntries == 0 && batch.records.size() == 1) {
        card.record = batch.records.front();
        card.leftBehind = batch.leftBehind;
    } else if (batch.badEntries == 0 && batch.records.size() > 1) {
        card.problems.push_back(path + ": " +
                                textf("в файле не одна карточка, а %s; карточка контакта — одна на файл",
                                      {IntToStr(batch.records.size())}));
    } else if (card.problems.empty()) {
        card.problems.push_back(path + ": " + _("в карточке нет ни имени, ни телефона, ни возраста"));
    }
    return card;
}

[[noreturn]] void notThisBook(const std::string& book, const std::string& folder, const std::string& why)
{
    throw EInOutError(textf("Книжка %s не та, что была сопоставлена с папкой %s: %s. Книжку заменили другим файлом; "
                            "ничего не записано. Чтобы заново сопоставить книжку и папку по содержимому (ФИО, "
                            "телефон, возраст), запустите notebook-sync --reset",
                            {book, folder, why}));
}

// How many differences between two sequences matchSequences found: removed plus added.
uint64_t differences(const std::vector<uint64_t>& before, const std::vector<uint64_t>& after)
{
    uint64_t found = 0;
    for (const uint64_t at : matchSequences(before, after)) found += at != kNotFound;
    return before.size() + after.size() - 2 * found;
}

class Round {
public:
    Round(const std::string& book, CardFolder& folder, SyncState& state, SyncReport& report, bool allowMassDelete)
        : bookName_(book), folder_(folder), state_(state), report_(report), today_(localToday()),
          allowMassDelete_(allowMassDelete)
    {
        book_ = readBook(bookName_);
        hashes_.reserve(book_.size());
        for (const NoteRecord& record : book_) hashes_.push_back(entryHash(record));
        cards_ = folder_.cards();
    }

    void pairAfresh();
    void finishBookChange();
    void plan();
    void writeCards();
    void changeTheBook();

private:
    const FolderCard* findCard(const SyncEntry& entry);
    // Whether the record may be the entry corrected: it kept the entry's name or phone.
    bool keptNameOrPhone(const SyncEntry& entry, const NoteRecord& record);
    // Whether the state knows the card, by its file or its UID; asked of the state as it
    // stands when takeIn starts.
    bool known(const FolderCard& card, const std::string& uid);
    void takeIn();
    void renumber();
    void checkMassDeletion(uint64_t bookSize) const;
    // The entry's card as the export writes it, to be written in this round.
    void toWrite(SyncEntry& entry, const NoteRecord& record);
    // The card to be written for the entry, now in step with the record.
    void toWrite(SyncEntry& entry, const NoteRecord& record, std::string bytes);
    // An entry corrected in the book, its card there: the card changed in the lines of
    // what the book changed, after what changed elsewhere is merged in field by field.
    void correct(SyncEntry& entry, const FolderCard& card, const NoteRecord& record, uint64_t at, bool changedElsewhere);
    // The record with the fields that only the card changed since the last round taken
    // from the card's entry; a field changed on both sides keeps the book's, told.
    NoteRecord merged(const SyncEntry& entry, const NoteRecord& book, const NoteRecord& card, const std::string& file);
    void tell(const std::string& file, const std::string& what) { report_.messages.push_back(path(file) + ": " + what); }
    std::string path(const std::string& file) const { return folder_.pathOf(file); }

    const std::string& bookName_;
    CardFolder& folder_;
    SyncState& state_;
    SyncReport& report_;
    const CalendarDay today_;
    const bool allowMassDelete_;
    std::vector<NoteRecord> book_;
    std::vector<uint64_t> hashes_;
    std::vector<FolderCard> cards_;
    std::unordered_map<std::string, const FolderCard*> byFile_, byUid_;
    std::set<std::string> knownFiles_, knownUids_;
    bool indexed_ = false;
    VCardWriter writer_;
    // What the round is to write: cards, and the book's change.
    std::vector<FolderCard> cardsToWrite_;
    std::vector<std::string> cardsToDelete_;
    // Cards changed elsewhere whose entries the book deleted: kept whole in a hidden
    // folder before they are deleted, as no device has them after.
    std::vector<FolderCard> keptBeforeDeletion_;
    BookChange change_;
    uint64_t removedHere_ = 0, removedElsewhere_ = 0;
    // Entries whose merge changes the book as well as the card, by card file: they keep
    // what was last synced until their cards are written, so that a round killed before
    // that merges them again; then the book's change is their intent.
    struct Merge {
        NoteRecord book, merged;
        uint64_t cardHash;
    };
    std::unordered_map<std::string, Merge> merges_;
};

// The book's three fields as the sync tells them: the sentences that name each one (a
// field's name decides the words around it), and its hash among an entry's fields.
struct BookField {
    const char* changedOnBothSides;  // the entry, the book's value, the other device's
    const char* carriedIntoTheBook;  // the entry, the other device's value
    const char* keptOverTheServer;   // the card, the book's value, the server's
    uint32_t EntryFields::*hash;
};
constexpr BookField kBookFields[] = {
    {N_("запись %s: ФИО изменено и в книжке (%s), и на другом устройстве (%s); оставлено значение книжки"),
     N_("запись %s, исправленная в книжке: ФИО изменено на другом устройстве (%s) и перенесено в книжку"),
     N_("%s: ФИО в книжке %s, на сервере %s; оставлено значение книжки, остальное — как на сервере"),
     &EntryFields::name},
    {N_("запись %s: телефон изменён и в книжке (%s), и на другом устройстве (%s); оставлено значение книжки"),
     N_("запись %s, исправленная в книжке: телефон изменён на другом устройстве (%s) и перенесён в книжку"),
     N_("%s: телефон в книжке %s, на сервере %s; оставлено значение книжки, остальное — как на сервере"),
     &EntryFields::phone},
    {N_("запись %s: возраст изменён и в книжке (%s), и на другом устройстве (%s); оставлено значение книжки"),
     N_("запись %s, исправленная в книжке: возраст изменён на другом устройстве (%s) и перенесён в книжку"),
     N_("%s: возраст в книжке %s, на сервере %s; оставлено значение книжки, остальное — как на сервере"),
     &EntryFields::age},
};

// The name, phone and age a user recognises a field's value by.
std::string shownField(const NoteRecord& record, int field)
{
    std::string text;
    if (field == 2) return IntToStr(record.vozr);
    ByteSpelling::plain().append(text, field == 0 ? fieldText(record.fio) : fieldText(record.tel));
    return "«" + text + "»";
}

// Whether the record can be the other one corrected: it kept its name or its phone.
bool sameContact(const NoteRecord& was, const NoteRecord& now)
{
    return fieldText(was.fio) == fieldText(now.fio) ||
           (!fieldText(was.tel).empty() && fieldText(was.tel) == fieldText(now.tel));
}

bool Round::keptNameOrPhone(const SyncEntry& entry, const NoteRecord& record)
{
    // The fields as last synced say it; the card, which another device may have changed
    // since, only where a state of an earlier version kept no fields.
    if (entry.fields.known) {
        const EntryFields now = EntryFields::of(record);
        return now.name == entry.fields.name || (!fieldText(record.tel).empty() && now.phone == entry.fields.phone);
    }
    const FolderCard* card = findCard(entry);
    if (!card) return false;
    const std::optional<NoteRecord> was = readCard(path(card->file), today_).record;
    return was && sameContact(*was, record);
}

const FolderCard* Round::findCard(const SyncEntry& entry)
{
    if (!indexed_) {
        for (const FolderCard& card : cards_) {
            byFile_[card.file] = &card;
            if (std::string uid = cardUid(card.bytes); !uid.empty()) byUid_.emplace(std::move(uid), &card);
        }
        indexed_ = true;
    }
    if (auto it = byFile_.find(entry.file); it != byFile_.end()) return it->second;
    if (entry.uid.empty()) return nullptr;
    auto it = byUid_.find(entry.uid);
    return it == byUid_.end() ? nullptr : it->second;
}

bool Round::known(const FolderCard& card, const std::string& uid)
{
    if (knownFiles_.empty() && knownUids_.empty())
        for (const SyncEntry& entry : state_.entries) {
            knownFiles_.insert(entry.file);
            if (!entry.uid.empty()) knownUids_.insert(entry.uid);
        }
    return knownFiles_.contains(card.file) || (!uid.empty() && knownUids_.contains(uid));
}

void Round::finishBookChange()
{
    // A round killed around its change of the book left its intents (SyncState.h,
    // invariant 3): the book is as before the change or as after it, or, when another
    // program changed it since, nearer to one of them.
    if (std::none_of(state_.entries.begin(), state_.entries.end(), [](const SyncEntry& e) {
            return e.kind == SyncEntry::Edit || e.kind == SyncEntry::Cut || e.kind == SyncEntry::In;
        }))
        return;
    std::vector<uint64_t> before, after;
    for (const SyncEntry& entry : state_.entries) {
        if (!entry.inBook()) continue;
        if (entry.kind != SyncEntry::In) before.push_back(entry.kind == SyncEntry::Edit ? entry.wasHash : entry.entryHash);
        if (entry.kind != SyncEntry::Cut) after.push_back(entry.entryHash);
    }
    const bool made = hashes_ == after ? true
                      : hashes_ == before ? false
                                          : differences(after, hashes_) < differences(before, hashes_);
    std::vector<SyncEntry> kept;
    for (SyncEntry& entry : state_.entries) {
        switch (entry.kind) {
        case SyncEntry::Edit:
            entry.kind = SyncEntry::Synced;
            if (!made) {
                // The card's change is read again and applied by this round; the fields
                // as last synced are the record's again, taken from it when it is seen.
                entry.entryHash = entry.wasHash;
                entry.cardHash = 0;
                entry.fields = {};
            }
            break;
        case SyncEntry::Cut:
            if (made) continue;
            entry.kind = SyncEntry::Synced;
            break;
        case SyncEntry::In:
            if (!made) continue;
            entry.kind = SyncEntry::Synced;
            break;
        default: break;
        }
        kept.push_back(std::move(entry));
    }
    state_.entries = std::move(kept);
}

void Round::toWrite(SyncEntry& entry, const NoteRecord& record)
{
    TextBuffer text;
    writer_.append(text, record, entry.uid);
    toWrite(entry, record, std::string(text.view()));
}

void Round::toWrite(SyncEntry& entry, const NoteRecord& record, std::string bytes)
{
    entry.kind = SyncEntry::Out;
    entry.entryHash = entryHash(record);
    entry.fields = EntryFields::of(record);
    entry.cardHash = contentHash(bytes);
    cardsToWrite_.push_back({entry.file, std::move(bytes)});
}

NoteRecord Round::merged(const SyncEntry& entry, const NoteRecord& book, const NoteRecord& card, const std::string& file)
{
    const EntryFields was = entry.fields, inBook = EntryFields::of(book), inCard = EntryFields::of(card);
    NoteRecord result = book;
    bool conflict = false, taken = false;
    for (int field = 0; field < 3; ++field) {
        const BookField& named = kBookFields[field];
        const auto hash = named.hash;
        if (inBook.*hash == inCard.*hash) continue;
        // A state of an earlier version does not know the fields: each one that differs
        // counts as changed on both sides, and the book keeps it.
        const bool bookChanged = !was.known || inBook.*hash != was.*hash;
        const bool cardChanged = !was.known || inCard.*hash != was.*hash;
        if (bookChanged && cardChanged) {
            conflict = true;
            tell(file, textf(named.changedOnBothSides,
                             {shownField(book, 0), shownField(book, field), shownField(card, field)}));
        } else if (cardChanged) {
            taken = true;
            if (field == 0) std::memcpy(result.fio, card.fio, sizeof result.fio);
            if (field == 1) std::memcpy(result.tel, card.tel, sizeof result.tel);
            if (field == 2) result.vozr = card.vozr;
            tell(file, textf(named.carriedIntoTheBook, {shownField(book, 0), shownField(card, field)}));
        }
    }
    report_.conflicts += conflict;
    report_.merged += taken;
    return result;
}

void Round::correct(SyncEntry& entry, const FolderCard& card, const NoteRecord& record, uint64_t at, bool changedElsewhere)
{
    ReadCard read = readCard(path(card.file), today_);
    std::optional<NoteRecord> result;
    std::optional<EditedCard> edit;
    if (read.record) {
        result = changedElsewhere ? merged(entry, record, *read.record, card.file) : record;
        edit = editCard(path(card.file), *read.record, *result, today_);
    }
    if (!edit) {
        // A card the import cannot read cannot be changed in a few lines, and written
        // afresh it would lose all the book does not hold, on every device: it stays as
        // it is, and so does the entry as last synced, until the card is mended.
        for (std::string& problem : read.problems) report_.messages.push_back(std::move(problem));
        ++report_.refused;
        tell(card.file, textf("не читается как одна карточка, а запись %s исправлена в книжке; карточка оставлена как "
                              "есть, чтобы не потерять того, что в ней есть. Исправьте или удалите её на другом "
                              "устройстве, и исправление уйдёт в неё",
                              {shown(record)}));
        return;
    }
    for (const std::string& note : edit->notes) tell(card.file, note);
    const bool bookChanges = std::memcmp(&*result, &record, sizeof record) != 0;
    if (bookChanges) {
        change_.replacements.push_back({{at, record}, *result});
        report_.leftBehind += read.leftBehind;
    }
    if (!edit->changed()) {
        // The card says what the merge gives already.
        entry.entryHash = entryHash(*result);
        entry.fields = EntryFields::of(*result);
        entry.cardHash = contentHash(card.bytes);
        if (bookChanges) {
            entry.kind = SyncEntry::Edit;
            entry.wasHash = entryHash(record);
        }
        return;
    }
    ++report_.cardsRewritten;
    if (!bookChanges) {
        toWrite(entry, *result, std::move(edit->bytes));
        return;
    }
    const uint64_t cardHash = contentHash(edit->bytes);
    cardsToWrite_.push_back({entry.file, std::move(edit->bytes)});
    merges_[entry.file] = {record, *result, cardHash};
}

void Round::plan()
{
    // The state's entries for the book's records, in its order, beside the book's records
    // (invariant 2).
    std::vector<size_t> known;
    std::vector<uint64_t> was;
    for (size_t i = 0; i < state_.entries.size(); ++i)
        if (state_.entries[i].inBook()) {
            known.push_back(i);
            was.push_back(state_.entries[i].entryHash);
        }
    const std::vector<uint64_t> found = matchSequences(was, hashes_);
    if (was.size() > 10 && !hashes_.empty() &&
        std::all_of(found.begin(), found.end(), [](uint64_t at) { return at == kNotFound; }))
        notThisBook(bookName_, folder_.path(),
                    textf("в ней нет ни одной из %s записей, что были в ней при прошлой синхронизации",
                          {IntToStr(was.size())}));

    // Where each known entry is now: at the same record, at a record corrected in place,
    // or nowhere. In a hunk, a removed entry is paired, in order, with an added record
    // that still has its name or its phone as last synced: the same contact corrected. Others are deletions and additions, so that a deleted
    // contact's card does not turn into another contact's on the other devices; only a
    // hunk of as many added as removed records, none alike, is taken as corrected whole.
    enum class Now { Same, Corrected, Gone };
    std::vector<Now> now(known.size(), Now::Gone);
    std::vector<uint64_t> at(known.size(), kNotFound);
    std::vector<size_t> owner(book_.size(), SIZE_MAX);  // the known entry each record is, by index into known
    for (size_t k = 0, j = 0; k <= known.size();) {
        size_t hunkEnd = k;
        while (hunkEnd < known.size() && found[hunkEnd] == kNotFound) ++hunkEnd;
        const uint64_t nextFound = hunkEnd < known.size() ? found[hunkEnd] : book_.size();
        bool paired = false;
        for (uint64_t kk = k, from = j; kk < hunkEnd && from < nextFound; ++kk) {
            for (uint64_t candidate = from; candidate < nextFound; ++candidate) {
                if (!keptNameOrPhone(state_.entries[known[kk]], book_[candidate])) continue;
                now[kk] = Now::Corrected;
                at[kk] = candidate;
                owner[candidate] = kk;
                from = candidate + 1;
                paired = true;
                break;
            }
        }
        // As many removed as added and none alike: each was corrected whole, in place.
        if (!paired && hunkEnd - k == nextFound - j)
            for (uint64_t kk = k, candidate = j; kk < hunkEnd; ++kk, ++candidate) {
                now[kk] = Now::Corrected;
                at[kk] = candidate;
                owner[candidate] = kk;
            }
        k = hunkEnd;
        j = nextFound;
        if (k == known.size()) break;
        now[k] = Now::Same;
        at[k] = j;
        owner[j] = k;
        ++k, ++j;
    }

    std::vector<SyncEntry> tail;  // entries that stand for no record: after the book's
    for (size_t k = 0; k < known.size(); ++k) {
        SyncEntry& entry = state_.entries[known[k]];
        const FolderCard* card = findCard(entry);
        if (card) entry.file = card->file;
        const bool cardAsSeen = card && contentHash(card->bytes) == entry.cardHash;
        if (now[k] == Now::Gone) {
            // Deleted in the book: so is its card, whatever became of it elsewhere.
            if (!card) {
                entry.kind = SyncEntry::Drop;  // dropped below: nothing left to do
                entry.file.clear();
                continue;
            }
            if (!cardAsSeen && entry.kind == SyncEntry::Synced && entry.cardHash != 0) {
                // The book wins; what the other device made of the contact is named, so
                // that the user can add it again.
                const ReadCard read = readCard(path(card->file), today_);
                ++report_.conflicts;
                keptBeforeDeletion_.push_back(*card);
                const std::string last = read.record ? shown(*read.record) : std::string(_("не читается"));
                const std::string kept = path(std::string(kDeletedCards) + "/" + card->file);
                tell(card->file,
                     entry.uid.empty()
                         ? textf("запись удалена в книжке, а карточка изменена на другом устройстве; карточка удалена. "
                                 "Её последняя версия: %s (UID нет), вся карточка сохранена в %s; если контакт нужен, "
                                 "импортируйте её или добавьте его снова",
                                 {last, kept})
                         : textf("запись удалена в книжке, а карточка изменена на другом устройстве; карточка удалена. "
                                 "Её последняя версия: %s (UID %s), вся карточка сохранена в %s; если контакт нужен, "
                                 "импортируйте её или добавьте его снова",
                                 {last, entry.uid, kept}));
            }
            entry.kind = SyncEntry::Drop;
            entry.position = SyncEntry::kNoPosition;
            cardsToDelete_.push_back(card->file);
            ++removedHere_;
            ++report_.cardsDeleted;
            continue;
        }
        const NoteRecord& record = book_[at[k]];
        if (now[k] == Now::Corrected) {
            // Corrected in the book: its card is changed where the book changed it, and
            // what changed elsewhere meanwhile is merged in field by field.
            if (card) {
                correct(entry, *card, record, at[k], entry.kind == SyncEntry::Synced && !cardAsSeen);
                continue;
            }
            // Deleted elsewhere: the book wins, and the card is sent again under its UID.
            if (entry.kind == SyncEntry::Synced) {
                ++report_.conflicts;
                tell(entry.file, textf("удалена на другом устройстве, а запись изменена в книжке: %s; карточка "
                                       "отправлена снова под прежним UID %s",
                                       {shown(record), entry.uid}));
            }
            toWrite(entry, record);
            ++report_.cardsRewritten;
            continue;
        }
        // The entry is as last synced: so are its fields, which a state of an earlier
        // version did not keep.
        if (!entry.fields.known) entry.fields = EntryFields::of(record);
        if (entry.kind == SyncEntry::Out) {
            // A card a killed round was writing: written again unless it is in place whole.
            if (cardAsSeen)
                entry.kind = SyncEntry::Synced;
            else
                toWrite(entry, record);
            continue;
        }
        if (entry.kind != SyncEntry::Synced || cardAsSeen) continue;
        if (!card) {
            change_.removals.push_back({at[k], record});
            entry.kind = SyncEntry::Cut;
            ++removedElsewhere_;
            ++report_.deletedElsewhere;
            tell(entry.file, textf("удалена на другом устройстве; запись %s удалена из книжки", {shown(record)}));
            continue;
        }
        // Another program may write the same contact in other words (a server that adds
        // its own properties): only a card that now means another entry is a change.
        const uint64_t cardHash = contentHash(card->bytes);
        ReadCard read = readCard(path(card->file), today_);
        entry.cardHash = cardHash;
        if (read.record && keyOf(*read.record) == keyOf(record)) continue;
        if (!read.record) {
            // Told once; the entry stays as it is until the card changes again.
            ++report_.refused;
            for (std::string& problem : read.problems) report_.messages.push_back(std::move(problem));
            tell(card->file, textf("изменена на другом устройстве, но записать её нельзя; запись %s в книжке "
                                   "оставлена прежней",
                                   {shown(record)}));
            continue;
        }
        for (std::string& warning : read.warnings) report_.messages.push_back(std::move(warning));
        report_.leftBehind += read.leftBehind;
        change_.replacements.push_back({{at[k], record}, *read.record});
        entry.kind = SyncEntry::Edit;
        entry.wasHash = entry.entryHash;
        entry.entryHash = entryHash(*read.record);
        entry.fields = EntryFields::of(*read.record);
        ++report_.changedElsewhere;
        tell(card->file, textf("изменена на другом устройстве; запись %s стала %s", {shown(record), shown(*read.record)}));
    }

    // The entries in the book's order: those found, then each record added in the book,
    // which gets a card of its own under a new UID (invariant 1).
    std::vector<SyncEntry> ordered;
    ordered.reserve(book_.size() + 16);
    for (uint64_t j = 0; j < book_.size(); ++j) {
        if (owner[j] != SIZE_MAX) {
            ordered.push_back(std::move(state_.entries[known[owner[j]]]));
            continue;
        }
        SyncEntry entry{SyncEntry::Out, j, 0, 0, state_.takeUid(), {}, 0, {}};
        entry.file = entry.uid + ".vcf";
        toWrite(entry, book_[j]);
        ordered.push_back(std::move(entry));
        ++report_.sentOut;
    }
    std::vector<bool> isKnown(state_.entries.size(), false);
    for (const size_t i : known) isKnown[i] = true;
    for (size_t i = 0; i < state_.entries.size(); ++i) {
        SyncEntry& entry = state_.entries[i];
        if (isKnown[i]) {
            // Deleted in the book, its card to be deleted.
            if (entry.kind == SyncEntry::Drop && !entry.file.empty()) tail.push_back(std::move(entry));
            continue;
        }
        const FolderCard* card = findCard(entry);
        if (entry.kind == SyncEntry::Drop) {
            // A card a killed round was deleting.
            if (!card) continue;
            cardsToDelete_.push_back(card->file);
        } else if (entry.kind == SyncEntry::Refused && (!card || contentHash(card->bytes) != entry.cardHash)) {
            // Tried again once it changes; forgotten once it is gone.
            continue;
        }
        tail.push_back(std::move(entry));
    }
    state_.entries = std::move(ordered);
    state_.entries.insert(state_.entries.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    takeIn();
    checkMassDeletion(was.size());
}
void Round::pairAfresh()
{
    state_.entries.clear();
    std::map<Key, std::vector<const FolderCard*>> cardsByKey;
    for (const FolderCard& card : cards_) {
        const ReadCard read = readCard(path(card.file), today_);
        if (read.record) cardsByKey[keyOf(*read.record)].push_back(&card);
    }
    for (auto& [key, list] : cardsByKey) std::reverse(list.begin(), list.end());
    for (uint64_t position = 0; position < book_.size(); ++position) {
        auto it = cardsByKey.find(keyOf(book_[position]));
        if (it == cardsByKey.end() || it->second.empty()) continue;
        const FolderCard* card = it->second.back();
        it->second.pop_back();
        state_.entries.push_back({SyncEntry::Synced, position, entryHash(book_[position]), contentHash(card->bytes),
                                  cardUid(card->bytes), card->file, 0, EntryFields::of(book_[position])});
    }
}

void Round::takeIn()
{
    for (const FolderCard& card : cards_) {
        const std::string uid = cardUid(card.bytes);
        if (known(card, uid)) continue;
        ReadCard read = readCard(path(card.file), today_);
        if (!read.record) {
            ++report_.refused;
            for (std::string& problem : read.problems) report_.messages.push_back(std::move(problem));
            state_.entries.push_back(
                {SyncEntry::Refused, SyncEntry::kNoPosition, 0, contentHash(card.bytes), uid, card.file, 0, {}});
            continue;
        }
        for (std::string& warning : read.warnings) report_.messages.push_back(std::move(warning));
        report_.leftBehind += read.leftBehind;
        state_.entries.push_back({SyncEntry::In, SyncEntry::kNoPosition, entryHash(*read.record),
                                  contentHash(card.bytes), uid, card.file, 0, EntryFields::of(*read.record)});
        change_.additions.push_back(*read.record);
        ++report_.takenIn;
    }
}

void Round::checkMassDeletion(uint64_t bookSize) const
{
    const uint64_t deletions = removedHere_ + removedElsewhere_;
    if (allowMassDelete_ || deletions <= kMassDeletion || deletions * 10 <= bookSize) return;
    throw EInOutError(textf("синхронизация удалила бы за раз %s из %s контактов (из книжки — %s: их карточки удалены "
                            "на других устройствах; из папки — %s: их записи удалены в книжке). Так бывает, когда "
                            "сервер потерял данные или книжку подменили, поэтому ничего не удалено и не записано. "
                            "Если удаление задумано, запустите notebook-sync --allow-mass-delete; чтобы вернуть "
                            "недостающие карточки и записи, — notebook-sync --reset",
                            {IntToStr(deletions), IntToStr(bookSize), IntToStr(removedElsewhere_),
                             IntToStr(removedHere_)}));
}

void Round::renumber()
{
    uint64_t position = 0;
    for (SyncEntry& entry : state_.entries)
        entry.position = entry.inBook() && entry.kind != SyncEntry::Cut ? position++ : SyncEntry::kNoPosition;
}

void Round::writeCards()
{
    renumber();
    if (!cardsToWrite_.empty() || !cardsToDelete_.empty()) {
        state_.save(folder_.path());
        folder_.put(cardsToWrite_);
        if (!keptBeforeDeletion_.empty()) CardFolder(folder_.pathOf(kDeletedCards)).put(keptBeforeDeletion_);
        folder_.remove(cardsToDelete_);
    }
    cardsToWrite_ = {};
    std::erase_if(state_.entries, [](const SyncEntry& e) { return e.kind == SyncEntry::Drop; });
    for (SyncEntry& entry : state_.entries) {
        if (entry.kind == SyncEntry::Out) entry.kind = SyncEntry::Synced;
        // A merged card is written: the book's change is next.
        if (auto it = merges_.find(entry.file); it != merges_.end() && entry.inBook()) {
            entry.kind = SyncEntry::Edit;
            entry.wasHash = entryHash(it->second.book);
            entry.entryHash = entryHash(it->second.merged);
            entry.fields = EntryFields::of(it->second.merged);
            entry.cardHash = it->second.cardHash;
        }
    }
    merges_.clear();
}

void Round::changeTheBook()
{
    renumber();
    if (change_.empty()) return;
    state_.save(folder_.path());
    try {
        changeBook(change_, bookName_.c_str());
    } catch (const EBookChanged&) {
        throw EInOutError(textf("книжку %s изменила другая программа, пока шла синхронизация; в книжке ничего не "
                                "записано. Запустите notebook-sync снова",
                                {bookName_}));
    }
    std::erase_if(state_.entries, [](const SyncEntry& e) { return e.kind == SyncEntry::Cut; });
    for (SyncEntry& entry : state_.entries)
        if (entry.kind == SyncEntry::Edit || entry.kind == SyncEntry::In) entry.kind = SyncEntry::Synced;
    renumber();
}

} // namespace

SyncReport syncBook(const std::string& book, const std::string& folderName, const SyncOptions& options,
                    const std::function<void()>& onLockWait)
{
    CardFolder folder(folderName);
    FolderLock lock(folder.pathOf(".notebook-sync.lock"), onLockWait);
    SyncReport report;
    std::optional<SyncState> kept;
    try {
        kept = SyncState::load(folder.path());
    } catch (const EDamagedState& e) {
        // Nothing of a damaged state can be trusted; pairing afresh by content needs none
        // of it. It is kept for whoever wants to see what became of it.
        if (!options.reset) throw;
        const std::string aside = SyncState::putAsideDamaged(folder.path());
        report.messages.push_back(folder.pathOf(kSyncStateName) + ": " +
                                  textf("файл состояния испорчен; он переименован в %s, книжка и папка сопоставлены "
                                        "заново по содержимому",
                                        {aside}));
    }
    SyncState state = kept ? std::move(*kept) : SyncState::fresh();
    Round round(book, folder, state, report, options.allowMassDelete);
    // The first round pairs by content too: contacts already on both sides (a book once
    // imported from the phone) are not doubled.
    if (options.reset || !kept)
        round.pairAfresh();
    else
        round.finishBookChange();
    round.plan();
    round.writeCards();
    round.changeTheBook();
    state.save(folder.path());
    return report;
}

std::vector<std::string> mergeCardConflict(const std::string& folderCard, const std::string& serverCard)
{
    const CalendarDay today = localToday();
    const ReadCard book = readCard(folderCard, today);
    if (!book.record)
        throw EInOutError(folderCard + ": " +
                          textf("карточка папки книжки не читается (%s); сравните версии сами",
                                {book.problems.empty() ? std::string(_("нет записи")) : book.problems.front()}));
    const ReadCard server = readCard(serverCard, today);
    std::vector<std::string> told;
    const std::string uid = cardUid(readWhole(serverCard));
    const std::string who =
        uid.empty()
            ? textf("карточка %s (UID нет) изменена и в папке книжки, и на сервере", {shownField(*book.record, 0)})
            : textf("карточка %s (UID %s) изменена и в папке книжки, и на сервере", {shownField(*book.record, 0), uid});
    TextBuffer merged;
    if (!server.record) {
        // Nothing of the server's can be read to keep: the book's card stands.
        told.push_back(textf("%s; версия сервера не читается (%s), оставлена версия книжки",
                             {who, server.problems.empty() ? std::string(_("нет записи")) : server.problems.front()}));
        merged += readWhole(folderCard);
    } else {
        const EntryFields inBook = EntryFields::of(*book.record), onServer = EntryFields::of(*server.record);
        for (int field = 0; field < 3; ++field)
            if (inBook.*kBookFields[field].hash != onServer.*kBookFields[field].hash)
                told.push_back(textf(kBookFields[field].keptOverTheServer,
                                     {who, shownField(*book.record, field), shownField(*server.record, field)}));
        const std::optional<EditedCard> edit = editCard(serverCard, *server.record, *book.record, today);
        if (edit) {
            merged += edit->bytes;
            for (const std::string& note : edit->notes) told.push_back(who + ": " + note);
        } else {
            told.push_back(textf("%s; версия сервера — не одна карточка, оставлена версия книжки", {who}));
            merged += readWhole(folderCard);
        }
    }
    for (const std::string& file : {folderCard, serverCard}) {
        TextBuffer bytes;
        bytes += merged.view();
        OutputFile out(file);
        out.write(bytes);
        out.commit();
    }
    return told;
}
