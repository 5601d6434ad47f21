#pragma once
// A listing going into a text area: a short one whole and at once, a long one a piece at
// a time from the event loop, so that a million lines never hold the window up.
//
// It also knows which entry of the book each listed line stands for. As a line arrives,
// its text block is marked with the line's number in the listing (the block's user
// state), and the entry of that number (its place in the book and its 80 bytes as read)
// is kept here. The mark is on the block, not on a line number, so lines typed before or
// between never shift it; a block whose text is no longer its entry's line (the user
// changed, split or joined it) stands for nothing, as do messages and typed lines.

#include "notebook/ListingText.h"
#include "store/BookChange.h"

#include <QMetaObject>
#include <QTextBlock>

#include <chrono>
#include <optional>
#include <vector>

class QPlainTextEdit;

class MemoFeed {
public:
    // Up to this many lines go in whole, before the command returns.
    static constexpr uint64_t kWholeAtOnce = 10000;

    explicit MemoFeed(QPlainTextEdit* memo);
    ~MemoFeed();
    MemoFeed(const MemoFeed&) = delete;
    MemoFeed& operator=(const MemoFeed&) = delete;

    // Replaces the text area's text with the listing, or with its first screenfuls when
    // it is long; the rest then waits for appendSome(). Shows the busy cursor meanwhile.
    void start(ListingText listing);
    // Adds the lines after those shown; they wait for appendSome() like the rest of a long
    // listing. Only when none are waiting (pending() is false).
    void extend(ListingText more);
    // Appends whole lines for about this long; false once the listing is all in.
    bool appendSome(std::chrono::milliseconds budget);
    // Drops the lines not shown yet; what is shown stays.
    void stop();
    // Holds the lines not shown yet while the window asks the user something and changes
    // the book (the busy cursor goes meanwhile); appendSome() after resume() goes on with
    // them. The entries of the lines still to come follow the removals made meanwhile, as
    // those shown do. Everything read stays here, so nothing is read again.
    void pause();
    void resume();

    bool pending() const { return shown_ < listing_.text().size(); }
    int percentShown() const;

    // The entries of the listing's lines, in their order: those of the lines in the text
    // area that stand for their entries (not a line the user deleted or changed) and, while
    // the listing goes on, those still to come; an entry deleted from the book meanwhile
    // is no longer among them. A listing that was stopped ends at the lines that arrived.
    ListedEntries listedEntries() const;

    // The entry the block's line stands for, as it was read or last written; none for a
    // line that stands for no entry.
    std::optional<ReadRecord> entryOf(const QTextBlock& block) const;
    // After the block's entry was rewritten as now: the block shows now's line and stands
    // for now. The block must stand for an entry.
    void entryReplaced(const QTextBlock& block, const NoteRecord& now);
    // After the blocks' entries were removed from the book: the blocks leave the text
    // area, and the entries of the other listed lines move up by the number of removed
    // entries before them. Each block must stand for an entry.
    void entriesRemoved(const std::vector<QTextBlock>& blocks);
    // After a change taken back or made again (notebook/BookHistory.h), the change as
    // written: the lines of the entries it rewrote show them as now, those of the entries
    // it removed leave, and lines this listing lost to a deletion come back where they
    // were for the entries put back; every other listed line keeps standing for its entry.
    // true when the listing is the whole book (markWholeBook) and entries were put back
    // that it had no lines for (it was listed after they were deleted): only listing it
    // again shows them.
    bool bookChanged(const BookChange& written);
    // Says that the listing started last is the whole book, in any order.
    void markWholeBook() { wholeBook_ = true; }

private:
    void appendUpTo(size_t end);
    void finish();
    void showBusy(bool busy);
    // Marks the blocks from this one on with the listing's lines from nextLine_ on.
    void markFrom(int firstBlock);
    void followSplitLine(int position, int added);
    // The number in the listing of the block's line, or -1.
    int listedLine(const QTextBlock& block) const;
    // For an empty line between groups, the number of the listed line after it; else -1.
    static int blankBefore(const QTextBlock& block);
    // The shown blocks that stand for these entries, as read or last written.
    std::vector<QTextBlock> blocksOf(const std::vector<ReadRecord>& entries) const;
    // The blocks leave the text area, their lines standing for no entry any more.
    void removeLines(const std::vector<QTextBlock>& blocks);
    // The entries of the lines left move up by the number of these places before them.
    void moveUpPast(std::vector<uint64_t> removed);
    // Lines lost to a deletion shown again, for the entries put back at these places; how
    // many were.
    size_t bringBack(const std::vector<ReadRecord>& inserted);

    // The listing's entries, by line; a removed entry's place is kRemoved.
    static constexpr uint64_t kRemoved = ~uint64_t{0};
    ListedEntries entries_;
    QMetaObject::Connection edits_;

    QPlainTextEdit* memo_;
    ListingText listing_;
    size_t shown_ = 0;  // characters of the listing in the text area
    // The line of the listing (its place in entries_) that the next block to arrive shows.
    size_t nextLine_ = 0;
    bool breakFirst_ = false;  // the listing follows lines shown before it
    bool undoHeld_ = false;  // the text area's undo is off while the lines arrive
    bool busy_ = false;      // the busy cursor is up
    bool wholeBook_ = false;  // the listing is the whole book
};
