#pragma once
// A listing going into a text area: a short one whole and at once, a long one a piece at
// a time from the event loop, so that a million lines never hold the window up.

#include "notebook/ListingText.h"

#include <chrono>

class QPlainTextEdit;

class MemoFeed {
public:
    // Up to this many lines go in whole, before the command returns.
    static constexpr uint64_t kWholeAtOnce = 10000;

    explicit MemoFeed(QPlainTextEdit* memo) : memo_(memo) {}
    ~MemoFeed();
    MemoFeed(const MemoFeed&) = delete;
    MemoFeed& operator=(const MemoFeed&) = delete;

    // Replaces the text area's text with the listing, or with its first screenfuls when
    // it is long; the rest then waits for appendSome(). Shows the busy cursor meanwhile.
    void start(ListingText listing);
    // Appends whole lines for about this long; false once the listing is all in.
    bool appendSome(std::chrono::milliseconds budget);
    // Drops the lines not shown yet; what is shown stays.
    void stop();

    bool pending() const { return shown_ < listing_.text().size(); }
    int percentShown() const;

private:
    void appendUpTo(size_t end);
    void finish();

    QPlainTextEdit* memo_;
    ListingText listing_;
    size_t shown_ = 0;  // characters of the listing in the text area
    bool busy_ = false;
};
