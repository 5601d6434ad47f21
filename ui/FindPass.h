#pragma once
// The find bar's pass through the book: each change of the find text starts one, which
// reads the book a batch at a time from the event loop and hands the lines found to the
// text area's feed as it goes. The first screenful comes at once, within the keystroke;
// a new keystroke drops the pass under way, so typing never waits behind it.

#include "notebook/FindQuery.h"
#include "notebook/ListingOrder.h"
#include "notebook/ListingText.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class MemoFeed;
class BookReader;

class FindPass {
public:
    explicit FindPass(MemoFeed& feed);
    ~FindPass();
    FindPass(const FindPass&) = delete;
    FindPass& operator=(const FindPass&) = delete;

    // Drops any pass under way and starts one for the text (UTF-8): the text area is
    // emptied, and the lines found first are in it when this returns. In an order other
    // than the book's, no line can be placed before every entry is found: the lines come
    // once the whole book is read (within this call for a book read in the first budget),
    // ordered, while the count goes up meanwhile. Throws EInOutError when the book
    // cannot be read, with no pass left under way.
    void start(std::string_view text, ListingOrder order = ListingOrder::kBook);
    // Reads and shows for about this long; false once the whole book is read and shown.
    bool step(std::chrono::milliseconds budget);
    // Drops the pass: the book is let go (a change of the window's may follow), what is
    // shown stays.
    void stop();

    // The entries found so far; whether the pass is over, and whether it was dropped
    // before it had read and shown the whole book.
    uint64_t foundCount() const { return foundCount_; }
    bool finished() const { return finished_; }
    bool interrupted() const { return interrupted_; }
    // The query of the last pass started, for showing what it found in a line.
    const FindQuery* query() const { return query_.get(); }

private:
    // Reads batches for at most this long, or until this many more lines are found.
    void read(std::chrono::milliseconds budget, uint64_t enoughLines);
    void handOver();

    MemoFeed& feed_;
    std::unique_ptr<FindQuery> query_;
    std::unique_ptr<BookReader> reader_;
    ListingOrder order_ = ListingOrder::kBook;
    ListingText found_;  // found and not yet handed to the feed
    ListedEntries held_;  // found in another order than the book's, until the book's end
    std::vector<uint32_t> places_;
    uint64_t read_ = 0;  // entries read so far
    uint64_t foundCount_ = 0;
    bool finished_ = true;
    bool interrupted_ = false;
};
