#include "MemoFeed.h"

#include "notebook/BookHistory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <deque>
#include <map>
#include <string_view>
#include <cstring>
#include <utility>

namespace {

// Enough for the first screenfuls of any window size, and quick to lay out.
constexpr size_t kFirstPiece = 200 * 64;
// Pieces small enough that the time budget is kept to within a few milliseconds, and
// large enough that the document's bookkeeping per insertion does not add up.
constexpr size_t kPiece = 2000 * 64;

QString rawText(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()),
                                static_cast<qsizetype>(text.size()));
}


// The program's own changes of the text are no edits of the user's to undo.
class OutsideUndo {
public:
    explicit OutsideUndo(QTextDocument* document) : document_(document), was_(document->isUndoRedoEnabled())
    {
        document_->setUndoRedoEnabled(false);
    }
    ~OutsideUndo() { document_->setUndoRedoEnabled(was_); }

private:
    QTextDocument* document_;
    bool was_;
};

} // namespace

MemoFeed::MemoFeed(QPlainTextEdit* memo) : memo_(memo)
{
    edits_ = QObject::connect(memo_->document(), &QTextDocument::contentsChange, memo_,
                              [this](int position, int, int added) { followSplitLine(position, added); });
}

MemoFeed::~MemoFeed()
{
    QObject::disconnect(edits_);
    stop();
}

void MemoFeed::start(ListingText listing)
{
    stop();
    listing_ = std::move(listing);
    entries_ = listing_.takeEntries();
    wholeBook_ = false;
    shown_ = 0;
    nextLine_ = 0;
    const std::u16string_view text = listing_.text();
    if (listing_.lines() <= kWholeAtOnce) {
        memo_->setPlainText(rawText(text));
        markFrom(0);
        finish();
        return;
    }
    // Pieces end before a line break and the next begins with it, so each insertion
    // adds whole lines at the end of the text.
    size_t end = text.find(u'\n', kFirstPiece);
    if (end == std::u16string_view::npos) end = text.size();
    memo_->setPlainText(rawText(text.substr(0, end)));
    markFrom(0);
    shown_ = end;
    // The rest is no edit of the user's to undo, as it is not after setPlainText.
    memo_->document()->setUndoRedoEnabled(false);
    undoHeld_ = true;
    showBusy(true);
}

void MemoFeed::extend(ListingText more)
{
    if (more.lines() == 0) return;
    if (entries_.empty() && memo_->document()->isEmpty()) {
        start(std::move(more));
        return;
    }
    const ListedEntries moreEntries = more.takeEntries();
    nextLine_ = entries_.size();
    entries_.insert(entries_.end(), moreEntries.begin(), moreEntries.end());
    listing_ = std::move(more);
    shown_ = 0;
    breakFirst_ = true;
}

bool MemoFeed::appendSome(std::chrono::milliseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    const std::u16string_view text = listing_.text();
    while (pending() && clock.elapsed() < budget.count()) {
        size_t end = text.find(u'\n', shown_ + kPiece);
        if (end == std::u16string_view::npos) end = text.size();
        appendUpTo(end);
    }
    if (!pending()) finish();
    return pending();
}

void MemoFeed::appendUpTo(size_t end)
{
    QTextDocument* document = memo_->document();
    int first = document->blockCount();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    OutsideUndo outside(document);
    std::u16string_view piece = listing_.text().substr(shown_, end - shown_);
    shown_ = end;
    // The first piece of lines added to those shown goes on a line of its own.
    const bool breakFirst = std::exchange(breakFirst_, false);
    if (document->isEmpty()) {
        // All the lines shown were deleted meanwhile: the next begins the text, with no
        // empty line before it.
        if (!breakFirst && piece.starts_with(u'\n')) piece.remove_prefix(1);
        cursor.insertText(rawText(piece));
        first = 0;
    } else {
        cursor.insertText(breakFirst ? QLatin1Char('\n') + rawText(piece) : rawText(piece));
    }
    markFrom(first);
}

void MemoFeed::markFrom(int firstBlock)
{
    // Each piece adds whole lines at the text's end, the listing's next ones in turn. They
    // are counted here, not taken from the blocks' numbers: lines deleted or typed while
    // the listing arrives move the blocks, not the listing.
    // An empty line (between groups of repeats) stands for no entry, as an entry's line
    // is never empty; it keeps which entry's line came after it (blankBefore), so that a
    // line taken back comes back on its side of it.
    const size_t lines = std::min<size_t>(entries_.size(), INT_MAX - 2);
    for (QTextBlock block = memo_->document()->findBlockByNumber(firstBlock); block.isValid() && nextLine_ < lines;
         block = block.next())
        block.setUserState(block.length() > 1 ? static_cast<int>(nextLine_++) : -2 - static_cast<int>(nextLine_));
}

int MemoFeed::blankBefore(const QTextBlock& block)
{
    const int mark = block.userState();
    return block.length() == 1 && mark <= -2 ? -2 - mark : -1;
}

int MemoFeed::listedLine(const QTextBlock& block) const
{
    const int line = block.isValid() ? block.userState() : -1;
    if (line < 0 || static_cast<size_t>(line) >= entries_.size() || entries_[line].index == kRemoved) return -1;
    // The line as the listing wrote it, through the one rendering of a line.
    ListingText written;
    written.add(entries_[line].record);
    const std::u16string_view text = written.text();
    if (block.text() != rawText(text)) return -1;
    return line;
}

void MemoFeed::followSplitLine(int position, int added)
{
    // A line break typed (or text pasted) at or before a listed line's text leaves the mark
    // on the block before the break, while the line's text goes on in a new block after
    // it: the mark follows the text.
    const QTextBlock split = memo_->document()->findBlock(position);
    const int line = split.userState();
    if (line < 0 || static_cast<size_t>(line) >= entries_.size() || listedLine(split) >= 0) return;
    const QTextBlock last = memo_->document()->findBlock(position + added);
    for (QTextBlock block = split.next(); block.isValid(); block = block.next()) {
        if (const int was = block.userState(); was < 0) {
            block.setUserState(line);
            if (listedLine(block) == line) {
                QTextBlock(split).setUserState(-1);
                return;
            }
            block.setUserState(was);
        }
        if (block == last) return;
    }
}

ListedEntries MemoFeed::listedEntries() const
{
    // The lines that still stand for their entries, so that a line the user deleted or
    // changed is not listed again; a line the undo history copied back counts once.
    ListedEntries listed;
    std::vector<bool> taken(entries_.size());
    auto take = [&](size_t line) {
        if (line >= entries_.size() || taken[line] || entries_[line].index == kRemoved) return;
        taken[line] = true;
        listed.push_back(entries_[line]);
    };
    for (QTextBlock block = memo_->document()->firstBlock(); block.isValid(); block = block.next())
        if (const int line = listedLine(block); line >= 0) take(static_cast<size_t>(line));
    if (pending())
        for (size_t line = nextLine_; line < entries_.size(); ++line) take(line);
    return listed;
}

std::optional<ReadRecord> MemoFeed::entryOf(const QTextBlock& block) const
{
    const int line = listedLine(block);
    if (line < 0) return std::nullopt;
    return entries_[line];
}


void MemoFeed::entryReplaced(const QTextBlock& block, const NoteRecord& now)
{
    const int line = listedLine(block);
    if (line < 0) return;
    ListingText written;
    written.add(now);
    OutsideUndo outside(memo_->document());
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(rawText(written.text()));
    entries_[line].record = now;
}

void MemoFeed::entriesRemoved(const std::vector<QTextBlock>& blocks)
{
    std::vector<uint64_t> removed;
    for (const QTextBlock& block : blocks)
        if (const int line = listedLine(block); line >= 0) removed.push_back(entries_[line].index);
    removeLines(blocks);
    moveUpPast(std::move(removed));
}

void MemoFeed::removeLines(const std::vector<QTextBlock>& blocks)
{
    std::vector<int> lines;
    for (const QTextBlock& block : blocks)
        if (const int line = listedLine(block); line >= 0) lines.push_back(line);
    // The text each block takes with the line break after it (the last line has none).
    // Worked out before anything is removed, and removed from the end, so that each
    // removal leaves the others in place.
    std::vector<std::pair<int, int>> spans;
    bool lastLine = false;
    for (const QTextBlock& block : blocks) {
        const bool last = !block.next().isValid();
        lastLine |= last;
        spans.emplace_back(block.position(), block.position() + block.length() - (last ? 1 : 0));
    }
    std::sort(spans.begin(), spans.end(), std::greater<>());
    // The line that will be the last: removing the line break after it hands its text to
    // the block after it, so its mark is carried over by hand.
    int lastKeptMark = -1;
    if (lastLine) {
        // spans run from the text's end: the last line's first, the line before it next...
        QTextBlock kept = memo_->document()->lastBlock();
        for (size_t i = 0; kept.isValid() && i < spans.size() && spans[i].first == kept.position(); ++i)
            kept = kept.previous();
        if (kept.isValid()) lastKeptMark = kept.userState();
    }
    OutsideUndo outside(memo_->document());
    for (const auto& [start, end] : spans) {
        QTextCursor cursor(memo_->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // With the last line gone, the line break before it (now the text's end) goes too.
    const QTextBlock end = memo_->document()->lastBlock();
    if (lastLine && end.length() == 1 && end.previous().isValid()) {
        QTextCursor cursor(end);
        cursor.deletePreviousChar();
        memo_->document()->lastBlock().setUserState(lastKeptMark);
    }
    for (const int line : lines) entries_[line].index = kRemoved;
}

void MemoFeed::moveUpPast(std::vector<uint64_t> removed)
{
    std::sort(removed.begin(), removed.end());
    for (ReadRecord& entry : entries_) {
        if (entry.index == kRemoved) continue;
        const auto before = std::lower_bound(removed.begin(), removed.end(), entry.index) - removed.begin();
        entry.index -= static_cast<uint64_t>(before);
    }
}

void MemoFeed::stop()
{
    finish();
}

void MemoFeed::pause()
{
    showBusy(false);
}

void MemoFeed::resume()
{
    if (pending()) showBusy(true);
}

void MemoFeed::finish()
{
    listing_ = ListingText();
    shown_ = 0;
    breakFirst_ = false;
    if (std::exchange(undoHeld_, false)) memo_->document()->setUndoRedoEnabled(true);
    showBusy(false);
}

void MemoFeed::showBusy(bool busy)
{
    if (busy == busy_) return;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    busy_ = busy;
}

int MemoFeed::percentShown() const
{
    const size_t size = listing_.text().size();
    return size == 0 ? 100 : static_cast<int>(shown_ * 100 / size);
}

std::vector<QTextBlock> MemoFeed::blocksOf(const std::vector<ReadRecord>& entries) const
{
    std::vector<QTextBlock> blocks;
    if (entries.empty()) return blocks;
    // By place, so that a listing of a million lines finds the entries of an import of a
    // million in one pass.
    std::vector<const ReadRecord*> byPlace;
    for (const ReadRecord& entry : entries) byPlace.push_back(&entry);
    std::sort(byPlace.begin(), byPlace.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    for (QTextBlock block = memo_->document()->firstBlock(); block.isValid(); block = block.next()) {
        const int line = listedLine(block);
        if (line < 0) continue;
        const ReadRecord& listed = entries_[line];
        const auto found = std::lower_bound(byPlace.begin(), byPlace.end(), listed.index,
                                            [](const ReadRecord* entry, uint64_t index) { return entry->index < index; });
        if (found != byPlace.end() && (*found)->index == listed.index &&
            std::memcmp(&(*found)->record, &listed.record, kRecordSize) == 0)
            blocks.push_back(block);
    }
    return blocks;
}

bool MemoFeed::bookChanged(const BookChange& written)
{
    for (const BookChange::Replacement& replacement : written.replacements)
        for (const QTextBlock& block : blocksOf({replacement.was})) entryReplaced(block, replacement.now);
    if (!written.removals.empty()) {
        // The lines of the removed entries go; the entries of the others, listed or not,
        // move up past every removed one.
        removeLines(blocksOf(written.removals));
        std::vector<uint64_t> removed;
        for (const ReadRecord& removal : written.removals) removed.push_back(removal.index);
        moveUpPast(std::move(removed));
    }
    if (written.insertions.empty()) return false;
    // The entries move down past the records put back before them.
    std::vector<uint64_t> places;
    for (const BookChange::Insertion& insertion : written.insertions) places.push_back(insertion.before);
    std::sort(places.begin(), places.end());
    for (ReadRecord& entry : entries_) {
        if (entry.index == kRemoved) continue;
        entry.index += static_cast<uint64_t>(std::upper_bound(places.begin(), places.end(), entry.index) - places.begin());
    }
    const size_t broughtBack = bringBack(insertedRecords(written));
    return wholeBook_ && broughtBack < written.insertions.size();
}

size_t MemoFeed::bringBack(const std::vector<ReadRecord>& inserted)
{
    // The lines of this listing that a deletion took, by their 80 bytes, in listing
    // order; each entry put back takes the first of its bytes not yet back.
    std::map<std::string_view, std::deque<size_t>> lost;
    const size_t shown = std::min<size_t>({entries_.size(), nextLine_, static_cast<size_t>(INT_MAX)});
    auto bytes = [](const ReadRecord& entry) {
        return std::string_view(reinterpret_cast<const char*>(&entry.record), kRecordSize);
    };
    for (size_t line = 0; line < shown; ++line)
        if (entries_[line].index == kRemoved) lost[bytes(entries_[line])].push_back(line);
    std::vector<std::pair<size_t, uint64_t>> back;  // the line, and its entry's place now
    for (const ReadRecord& entry : inserted) {
        const auto found = lost.find(bytes(entry));
        if (found == lost.end() || found->second.empty()) continue;
        back.emplace_back(found->second.front(), entry.index);
        found->second.pop_front();
    }
    std::sort(back.begin(), back.end());
    OutsideUndo outside(memo_->document());
    // Each goes before the first shown line that comes after it in the listing; the lines
    // come back in listing order, so one pass over the text finds every place.
    QTextBlock after = memo_->document()->firstBlock();
    for (const auto& [line, index] : back) {
        entries_[line].index = index;
        while (after.isValid() && !(after.userState() > static_cast<int>(line) && listedLine(after) >= 0) &&
               !(blankBefore(after) > static_cast<int>(line)))
            after = after.next();
        ListingText written;
        written.add(entries_[line].record);
        const QString text = rawText(written.text());
        QTextCursor cursor(memo_->document());
        if (!after.isValid()) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(memo_->document()->isEmpty() ? text : QLatin1Char('\n') + text);
            memo_->document()->lastBlock().setUserState(static_cast<int>(line));
        } else if (after.previous().isValid()) {
            const QTextBlock before = after.previous();
            cursor.setPosition(before.position() + before.length() - 1);
            cursor.insertText(QLatin1Char('\n') + text);
            after.previous().setUserState(static_cast<int>(line));
        } else {
            const int mark = after.userState();
            cursor.setPosition(0);
            cursor.insertText(text + QLatin1Char('\n'));
            memo_->document()->firstBlock().setUserState(static_cast<int>(line));
            after = memo_->document()->firstBlock().next();
            after.setUserState(mark);
        }
    }
    return back.size();
}
