#include "BookHistory.h"

#include "runtime/Cp1251.h"
#include "text/Utf8.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Words enough to know the entry by, and a bound for a long one without blanks.
constexpr size_t kShortWords = 2;
constexpr size_t kShortLetters = 24;

// "записи" after a number in the genitive: one, twenty-one...; "записей" after the rest.
std::string countOfEntries(size_t count)
{
    const bool one = count % 10 == 1 && count % 100 != 11;
    return std::to_string(count) + (one ? " записи" : " записей");
}

std::string quoted(const NoteRecord& record)
{
    return "«" + shortName(record) + "»";
}

std::string subjectOf(BookChangeKind kind, const BookChange& change)
{
    switch (kind) {
    case BookChangeKind::Addition:
        return change.additions.size() == 1 ? "добавление " + quoted(change.additions.front())
                                            : "добавление " + countOfEntries(change.additions.size());
    case BookChangeKind::Correction:
        return change.replacements.size() == 1 ? "исправление " + quoted(change.replacements.front().now)
                                               : "исправление " + countOfEntries(change.replacements.size());
    case BookChangeKind::Deletion:
        return change.removals.size() == 1 ? "удаление " + quoted(change.removals.front().record)
                                           : "удаление " + countOfEntries(change.removals.size());
    case BookChangeKind::Import: return "импорт " + countOfEntries(change.additions.size());
    }
    return {};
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
    return name.empty() ? "без имени" : name;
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

BookHistory::Step BookHistory::stepOf(BookChangeKind kind, const std::string& subject, const BookChange& change,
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
    into.push_back(stepOf(step.kind, step.subject, written, fileName, onLockWait));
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
    return done_.empty() ? std::string() : "Отменить " + done_.back().subject;
}

std::string BookHistory::redoText() const
{
    return undone_.empty() ? std::string() : "Вернуть " + undone_.back().subject;
}
