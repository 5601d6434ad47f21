#include "BookHistory.h"

#include "runtime/Cp1251.h"
#include "runtime/Translation.h"
#include "text/Utf8.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {

// Words enough to know the entry by, and a bound for a long one without blanks.
constexpr size_t kShortWords = 2;
constexpr size_t kShortLetters = 24;

std::string quoted(const NoteRecord& record)
{
    return "«" + shortName(record) + "»";
}

// The menu's sentences, whole for each kind and number, as a translation needs them: the
// entry's name when one entry changed, else the count, "записи" after one, twenty-one...
// and "записей" after the rest. The kinds in BookChangeKind's order.
struct MenuTexts {
    const char* one;
    const char* countOne;
    const char* countMany;
};
constexpr MenuTexts kUndoTexts[] = {
    {N_("Отменить добавление %s"), N_("Отменить добавление %s записи"), N_("Отменить добавление %s записей")},
    {N_("Отменить исправление %s"), N_("Отменить исправление %s записи"), N_("Отменить исправление %s записей")},
    {N_("Отменить удаление %s"), N_("Отменить удаление %s записи"), N_("Отменить удаление %s записей")},
    {nullptr, N_("Отменить импорт %s записи"), N_("Отменить импорт %s записей")},
};
constexpr MenuTexts kRedoTexts[] = {
    {N_("Вернуть добавление %s"), N_("Вернуть добавление %s записи"), N_("Вернуть добавление %s записей")},
    {N_("Вернуть исправление %s"), N_("Вернуть исправление %s записи"), N_("Вернуть исправление %s записей")},
    {N_("Вернуть удаление %s"), N_("Вернуть удаление %s записи"), N_("Вернуть удаление %s записей")},
    {nullptr, N_("Вернуть импорт %s записи"), N_("Вернуть импорт %s записей")},
};

// The name is of the one entry a change touched (first: the only one when it is named).
BookHistory::Subject subjectOf(size_t count, const NoteRecord& first, bool mayName)
{
    return {count, count == 1 && mayName ? quoted(first) : std::string()};
}

BookHistory::Subject subjectOf(BookChangeKind kind, const BookChange& change)
{
    static const NoteRecord none{};
    switch (kind) {
    case BookChangeKind::Addition:
    case BookChangeKind::Import:
        return subjectOf(change.additions.size(), change.additions.empty() ? none : change.additions.front(),
                         kind == BookChangeKind::Addition);
    case BookChangeKind::Correction:
        return subjectOf(change.replacements.size(),
                         change.replacements.empty() ? none : change.replacements.front().now, true);
    case BookChangeKind::Deletion:
        return subjectOf(change.removals.size(), change.removals.empty() ? none : change.removals.front().record,
                         true);
    }
    return {};
}

std::string menuText(const MenuTexts (&texts)[4], BookChangeKind kind, const BookHistory::Subject& subject)
{
    const MenuTexts& forms = texts[static_cast<size_t>(kind)];
    if (!subject.name.empty()) return textf(forms.one, {subject.name});
    const bool one = subject.count % 10 == 1 && subject.count % 100 != 11;
    return textf(one ? forms.countOne : forms.countMany, {std::to_string(subject.count)});
}

// The change that takes this one back, from what it found and left. Removed records go
// back before the records now where they were, the run of them in their order; records
// inserted or added go again, named by the places they took.
BookChange inverseOf(const BookChange& change, const BookChangeMade& made)
{
    BookChange back;
    for (const BookChange::Replacement& replacement : change.replacements)
        back.replacements.push_back({{replacement.was.index, replacement.now}, replacement.was.record});
    std::vector<ReadRecord> removed = change.removals;
    std::sort(removed.begin(), removed.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    for (size_t k = 0; k < removed.size(); ++k) back.insertions.push_back({removed[k].index - k, removed[k].record});
    if (!removed.empty()) back.reliedOn = made.besideRemoved;
    back.removals = insertedRecords(change);
    for (size_t k = 0; k < change.additions.size(); ++k)
        back.removals.push_back({made.firstAdded + k, change.additions[k]});
    return back;
}

std::string_view bytesOf(const NoteRecord& record)
{
    return {reinterpret_cast<const char*>(&record), kRecordSize};
}

// The change as it applies to the book now, when other records were removed or added
// before its own since (a sync): each record it names found again, in the same order,
// nearest to where the records before it moved; an insertion goes beside the records it
// relies on, which must still stand side by side. False when they are not all there so.
bool followMovedRecords(BookChange& change, const char* fileName)
{
    std::vector<ReadRecord*> named;
    for (BookChange::Replacement& replacement : change.replacements) named.push_back(&replacement.was);
    for (ReadRecord& removal : change.removals) named.push_back(&removal);
    for (ReadRecord& relied : change.reliedOn) named.push_back(&relied);
    std::stable_sort(named.begin(), named.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    // Where each of their bytes stands in the book now.
    std::unordered_map<std::string_view, std::vector<uint64_t>> places;
    for (const ReadRecord* read : named) places.emplace(bytesOf(read->record), std::vector<uint64_t>());
    uint64_t index = 0;
    BookReader reader(fileName);
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        for (const NoteRecord& record : batch) {
            if (const auto found = places.find(bytesOf(record)); found != places.end()) found->second.push_back(index);
            ++index;
        }
    const uint64_t records = index;
    std::map<uint64_t, uint64_t> moved;  // old place, new place
    int64_t shift = 0;
    uint64_t next = 0;  // the first place the next record may take
    for (ReadRecord* read : named) {
        if (const auto same = moved.find(read->index); same != moved.end()) {
            read->index = same->second;  // relied on and named again
            continue;
        }
        const std::vector<uint64_t>& at = places[bytesOf(read->record)];
        const auto wanted = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(read->index) + shift,
                                                                   static_cast<int64_t>(next)));
        auto best = std::lower_bound(at.begin(), at.end(), wanted);
        if (best != at.begin() && *(best - 1) >= next &&
            (best == at.end() || wanted - *(best - 1) < *best - wanted))
            --best;
        if (best == at.end()) return false;
        moved[read->index] = *best;
        shift = static_cast<int64_t>(*best) - static_cast<int64_t>(read->index);
        read->index = *best;
        next = *best + 1;
    }
    for (BookChange::Insertion& insertion : change.insertions) {
        const auto after = moved.find(insertion.before);
        const auto before = insertion.before > 0 ? moved.find(insertion.before - 1) : moved.end();
        if (after != moved.end() && before != moved.end() && after->second != before->second + 1) return false;
        if (after != moved.end())
            insertion.before = after->second;
        else if (before != moved.end())
            insertion.before = before->second + 1;
        else if (insertion.before > records)
            return false;
    }
    return true;
}

size_t kindsIn(const BookChange& change)
{
    return !change.replacements.empty() + !change.removals.empty() + !change.insertions.empty() +
           !change.additions.empty();
}

} // namespace

std::vector<ReadRecord> insertedRecords(const BookChange& change)
{
    std::vector<const BookChange::Insertion*> inserted;
    for (const BookChange::Insertion& insertion : change.insertions) inserted.push_back(&insertion);
    std::stable_sort(inserted.begin(), inserted.end(),
                     [](const auto* a, const auto* b) { return a->before < b->before; });
    std::vector<ReadRecord> placed;
    for (size_t k = 0; k < inserted.size(); ++k) placed.push_back({inserted[k]->before + k, inserted[k]->record});
    return placed;
}

std::string shortName(const NoteRecord& record)
{
    const std::string_view fio = fieldText(record.fio);
    std::string name;
    size_t words = 0, letters = 0;
    bool inWord = false, cut = false;
    for (const char byte : fio) {
        const bool blank = byte == ' ' || byte == '\t';
        if (!blank && !inWord && ++words > kShortWords) {
            cut = true;
            break;
        }
        inWord = !blank;
        if (++letters > kShortLetters) {
            cut = true;
            break;
        }
        utf8::append(name, cp1251::toUnicode(static_cast<unsigned char>(byte)));
    }
    if (cut) {
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        name += "…";
    }
    return name.empty() ? _("без имени") : name;
}

void BookHistory::make(BookChangeKind kind, const BookChange& change, const char* fileName,
                       const std::function<void()>& onLockWait)
{
    if (kindsIn(change) != 1 || !change.reliedOn.empty())
        throw std::invalid_argument("a change kept for undo is of one kind alone");
    Step step = stepOf(kind, subjectOf(kind, change), change, fileName, onLockWait);
    done_.push_back(std::move(step));
    undone_.clear();
}

BookHistory::Step BookHistory::stepOf(BookChangeKind kind, const Subject& subject, const BookChange& change,
                                      const char* fileName, const std::function<void()>& onLockWait)
{
    BookChangeMade made;
    changeBook(change, fileName, onLockWait, &made);
    return {kind, subject, inverseOf(change, made)};
}

BookChange BookHistory::takeBack(Step& step, std::vector<Step>& into, const char* fileName,
                                 const std::function<void()>& onLockWait)
{
    BookChange written = step.inverse;
    try {
        into.push_back(stepOf(step.kind, step.subject, written, fileName, onLockWait));
    } catch (const EBookChanged&) {
        // Other records came or went before these since: found where they are now, the
        // change is checked again under the lock, as every change is.
        written = step.inverse;
        if (!followMovedRecords(written, fileName)) throw;
        into.push_back(stepOf(step.kind, step.subject, written, fileName, onLockWait));
    }
    return written;
}

BookChange BookHistory::undo(const char* fileName, const std::function<void()>& onLockWait)
{
    if (done_.empty()) return {};
    BookChange written = takeBack(done_.back(), undone_, fileName, onLockWait);
    done_.pop_back();
    return written;
}

BookChange BookHistory::redo(const char* fileName, const std::function<void()>& onLockWait)
{
    if (undone_.empty()) return {};
    BookChange written = takeBack(undone_.back(), done_, fileName, onLockWait);
    undone_.pop_back();
    return written;
}

std::string BookHistory::undoText() const
{
    return done_.empty() ? std::string() : menuText(kUndoTexts, done_.back().kind, done_.back().subject);
}

std::string BookHistory::redoText() const
{
    return undone_.empty() ? std::string() : menuText(kRedoTexts, undone_.back().kind, undone_.back().subject);
}
