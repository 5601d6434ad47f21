#include "BookSync.h"

#include "BookImport.h"
#include "ByteSpelling.h"
#include "CardFolder.h"
#include "SyncState.h"
#include "VCardWriter.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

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

// The folder's lock, held for the whole round: a second sync waits for the first.
class FolderLock {
public:
    FolderLock(const std::string& name, const std::function<void()>& onWait)
    {
        fd_ = sys::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw EInOutError("Не удалось открыть " + name + ": " + std::strerror(errno));
        const auto giveUp = std::chrono::steady_clock::now() + kSyncLockTimeout;
        bool told = false;
        while (sys::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp) {
                sys::close(fd_);
                throw EInOutError(error == EWOULDBLOCK
                                      ? "Папку " + name.substr(0, name.rfind('/')) +
                                            " больше 10 минут синхронизирует другой запуск; ничего не записано"
                                      : "Не удалось заблокировать " + name + ": " + std::strerror(error));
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
    return "«" + name + "», телефон «" + phone + "», возраст " + IntToStr(record.vozr);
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
};

ReadCard readCard(const std::string& path, const CalendarDay& today)
{
    ImportBatch batch;
    importFile(path, today, batch);
    ReadCard card;
    for (const ImportBatch::Message& message : batch.messages)
        (message.refusal || batch.records.size() != 1 ? card.problems : card.warnings).push_back(message.text);
    if (batch.badEntries == 0 && batch.records.size() == 1) {
        card.record = batch.records.front();
    } else if (batch.badEntries == 0 && batch.records.size() > 1) {
        card.problems.push_back(path + ": в файле не одна карточка, а " + IntToStr(batch.records.size()) +
                                "; карточка контакта — одна на файл");
    } else if (card.problems.empty()) {
        card.problems.push_back(path + ": в карточке нет ни имени, ни телефона, ни возраста");
    }
    return card;
}

[[noreturn]] void notThisBook(const std::string& book, const std::string& folder, const std::string& why)
{
    throw EInOutError("Книжка " + book + " не та, что была сопоставлена с папкой " + folder + ": " + why +
                      ". Книжку заменили или изменили другой программой; ничего не записано. Чтобы заново "
                      "сопоставить книжку и папку по содержимому (ФИО, телефон, возраст), запустите "
                      "notebook-sync --reset");
}

class Round {
public:
    Round(const std::string& book, CardFolder& folder, SyncState& state, SyncReport& report)
        : bookName_(book), folder_(folder), state_(state), report_(report), today_(localToday())
    {
        book_ = readBook(bookName_);
        cards_ = folder_.cards();
    }

    void pairAfresh();
    void finishIntents();
    void checkBook();
    void noteChangesElsewhere();
    void takeIn();
    void sendOut();

private:
    const FolderCard* findCard(const SyncEntry& entry);
    // Whether the state knows the card, by its file or its UID; asked of the state as it
    // stands when takeIn starts.
    bool known(const FolderCard& card, const std::string& uid);
    void tell(const std::string& file, const std::string& what) { report_.messages.push_back(path(file) + ": " + what); }
    std::string path(const std::string& file) const { return folder_.pathOf(file); }

    const std::string& bookName_;
    CardFolder& folder_;
    SyncState& state_;
    SyncReport& report_;
    const CalendarDay today_;
    std::vector<NoteRecord> book_;
    std::vector<FolderCard> cards_;
    std::unordered_map<std::string, const FolderCard*> byFile_, byUid_;
    std::set<std::string> knownFiles_, knownUids_;
    bool indexed_ = false;
};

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

void Round::finishIntents()
{
    // Cards that were coming in: their entries were appended at the length the book had,
    // or after what another program appended meanwhile, or not at all.
    std::vector<SyncEntry*> incoming;
    for (SyncEntry& entry : state_.entries)
        if (entry.kind == SyncEntry::In) incoming.push_back(&entry);
    if (!incoming.empty()) {
        const uint64_t from = incoming.front()->position;
        std::optional<uint64_t> found;
        for (uint64_t at = from; !found && at + incoming.size() <= book_.size(); ++at) {
            bool all = true;
            for (size_t i = 0; all && i < incoming.size(); ++i)
                all = entryHash(book_[at + i]) == incoming[i]->entryHash;
            if (all) found = at;
        }
        if (found) {
            for (size_t i = 0; i < incoming.size(); ++i) {
                incoming[i]->kind = SyncEntry::Synced;
                incoming[i]->position = *found + i;
            }
        } else {
            std::erase_if(state_.entries, [](const SyncEntry& e) { return e.kind == SyncEntry::In; });
        }
    }
    // Cards that were going out: each is written again unless it is in place whole.
    std::vector<FolderCard> again;
    VCardWriter writer;
    for (SyncEntry& entry : state_.entries) {
        if (entry.kind != SyncEntry::Out) continue;
        if (entry.position >= book_.size() || entryHash(book_[entry.position]) != entry.entryHash)
            notThisBook(bookName_, folder_.path(), "запись " + IntToStr(entry.position + 1) + " изменена");
        const FolderCard* card = findCard(entry);
        if (!card || contentHash(card->bytes) != entry.cardHash) {
            TextBuffer text;
            writer.append(text, book_[entry.position], entry.uid);
            again.push_back({entry.file, std::string(text.view())});
        }
        entry.kind = SyncEntry::Synced;
    }
    folder_.put(again);
}

void Round::checkBook()
{
    for (const SyncEntry& entry : state_.entries) {
        // Entries still coming in have no place yet: finishIntents finds it.
        if (entry.position == SyncEntry::kNoPosition || entry.kind == SyncEntry::In) continue;
        if (entry.position >= book_.size())
            notThisBook(bookName_, folder_.path(),
                        "в ней записей " + IntToStr(book_.size()) + ", а было не меньше " + IntToStr(entry.position + 1));
        if (entryHash(book_[entry.position]) != entry.entryHash)
            notThisBook(bookName_, folder_.path(), "запись " + IntToStr(entry.position + 1) + " изменена");
    }
}

void Round::noteChangesElsewhere()
{
    std::vector<size_t> retried;
    for (size_t i = 0; i < state_.entries.size(); ++i) {
        SyncEntry& entry = state_.entries[i];
        if (entry.kind == SyncEntry::Gone) continue;
        const FolderCard* card = findCard(entry);
        if (entry.kind == SyncEntry::Refused) {
            // Tried again once it changes; forgotten once it is gone.
            if (!card || contentHash(card->bytes) != entry.cardHash) retried.push_back(i);
            continue;
        }
        const NoteRecord& record = book_[entry.position];
        if (!card) {
            entry.kind = SyncEntry::Gone;
            ++report_.deletedElsewhere;
            tell(entry.file, "удалена на другом устройстве; запись " + shown(record) + " в книжке оставлена");
            continue;
        }
        entry.file = card->file;
        const uint64_t hash = contentHash(card->bytes);
        if (hash == entry.cardHash) continue;
        // Another program may write the same contact in other words (a server that adds
        // its own properties): only a card that now means another entry is a change.
        const ReadCard read = readCard(path(card->file), today_);
        entry.cardHash = hash;
        if (read.record && keyOf(*read.record) == keyOf(record)) {
            entry.kind = SyncEntry::Synced;
            continue;
        }
        entry.kind = SyncEntry::Changed;
        ++report_.changedElsewhere;
        tell(card->file, "изменена на другом устройстве: " + (read.record ? shown(*read.record) : "не читается") +
                             "; в книжке осталась прежней: " + shown(record));
    }
    for (auto it = retried.rbegin(); it != retried.rend(); ++it)
        state_.entries.erase(state_.entries.begin() + static_cast<std::ptrdiff_t>(*it));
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
                                  cardUid(card->bytes), card->file});
    }
}

void Round::takeIn()
{
    std::vector<NoteRecord> records;
    std::vector<SyncEntry> incoming;
    for (const FolderCard& card : cards_) {
        const std::string uid = cardUid(card.bytes);
        if (known(card, uid)) continue;
        ReadCard read = readCard(path(card.file), today_);
        if (!read.record) {
            ++report_.refused;
            for (std::string& problem : read.problems) report_.messages.push_back(std::move(problem));
            state_.entries.push_back({SyncEntry::Refused, SyncEntry::kNoPosition, 0, contentHash(card.bytes), uid, card.file});
            continue;
        }
        for (std::string& warning : read.warnings) report_.messages.push_back(std::move(warning));
        incoming.push_back({SyncEntry::In, book_.size() + records.size(), entryHash(*read.record),
                            contentHash(card.bytes), uid, card.file});
        records.push_back(*read.record);
    }
    if (records.empty()) return;
    state_.entries.insert(state_.entries.end(), incoming.begin(), incoming.end());
    state_.save(folder_.path());
    appendRecords(records, bookName_.c_str());
    // Where they went: after whatever another program appended since the book was read.
    book_ = readBook(bookName_);
    finishIntents();
    report_.takenIn += records.size();
}

void Round::sendOut()
{
    std::vector<bool> carded(book_.size(), false);
    for (const SyncEntry& entry : state_.entries)
        if (entry.position < book_.size()) carded[entry.position] = true;
    std::vector<FolderCard> batch;
    VCardWriter writer;
    const size_t firstNew = state_.entries.size();
    for (uint64_t position = 0; position < book_.size(); ++position) {
        if (carded[position]) continue;
        std::string uid = state_.takeUid();
        TextBuffer text;
        writer.append(text, book_[position], uid);
        std::string file = uid + ".vcf";
        state_.entries.push_back({SyncEntry::Out, position, entryHash(book_[position]), contentHash(text.view()), uid, file});
        batch.push_back({std::move(file), std::string(text.view())});
    }
    if (batch.empty()) return;
    state_.save(folder_.path());
    folder_.put(batch);
    for (size_t i = firstNew; i < state_.entries.size(); ++i) state_.entries[i].kind = SyncEntry::Synced;
    report_.sentOut += batch.size();
}

} // namespace

SyncReport syncBook(const std::string& book, const std::string& folderName, bool reset,
                    const std::function<void()>& onLockWait)
{
    CardFolder folder(folderName);
    FolderLock lock(folder.pathOf(".notebook-sync.lock"), onLockWait);
    std::optional<SyncState> kept = SyncState::load(folder.path());
    SyncState state = kept ? std::move(*kept) : SyncState::fresh();
    SyncReport report;
    Round round(book, folder, state, report);
    // The first round pairs by content too: contacts already on both sides (a book once
    // imported from the phone) are not doubled.
    if (reset || !kept) {
        round.pairAfresh();
    } else {
        round.checkBook();
        round.finishIntents();
        round.noteChangesElsewhere();
    }
    round.takeIn();
    round.sendOut();
    state.save(folder.path());
    return report;
}
