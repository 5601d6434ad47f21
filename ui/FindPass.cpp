#include "FindPass.h"

#include "MemoFeed.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <QElapsedTimer>

#include <utility>

namespace {

// A screenful and more in the tallest window: the lines the keystroke waits for.
constexpr uint64_t kFirstScreen = 200;
// What the keystroke itself may spend on them; a book whose matches come late shows
// what it has by then, and the rest follows from the event loop.
constexpr std::chrono::milliseconds kFirstBudget{12};

} // namespace

FindPass::FindPass(MemoFeed& feed) : feed_(feed) {}

FindPass::~FindPass() = default;

void FindPass::start(std::string_view text, ListingOrder order)
{
    stop();
    feed_.stop();
    order_ = order;
    query_ = std::make_unique<FindQuery>(text);
    found_ = ListingText();
    read_ = foundCount_ = 0;
    finished_ = interrupted_ = false;
    feed_.start(ListingText());
    try {
        reader_ = std::make_unique<BookReader>(kBookFileName);
    } catch (...) {
        finished_ = true;
        throw;
    }
    read(kFirstBudget, kFirstScreen);
    handOver();
}

bool FindPass::step(std::chrono::milliseconds budget)
{
    if (finished_) return false;
    QElapsedTimer clock;
    clock.start();
    // Lines found and not yet handed over wait for the feed to show what it has: reading
    // on now would only heap up more of them.
    if (found_.lines() == 0) read(budget / 2, UINT64_MAX);
    handOver();
    const auto left = budget - std::chrono::milliseconds(clock.elapsed());
    const bool showing = feed_.appendSome(std::max(left, std::chrono::milliseconds(1)));
    if (!reader_ && found_.lines() == 0 && !showing) finished_ = true;
    return !finished_;
}

void FindPass::read(std::chrono::milliseconds budget, uint64_t enoughLines)
{
    QElapsedTimer clock;
    clock.start();
    const uint64_t until = found_.lines() + std::min(enoughLines, UINT64_MAX - found_.lines());
    while (reader_ && clock.elapsed() < budget.count() && found_.lines() < until) {
        std::span<const NoteRecord> batch;
        try {
            batch = reader_->next();
        } catch (...) {
            // A book that cannot be read ends the pass; what was shown stays.
            reader_.reset();
            found_ = ListingText();
            held_ = ListedEntries();
            finished_ = true;
            throw;
        }
        if (batch.empty()) {
            // The end of the book: its lock is let go at once.
            reader_.reset();
            break;
        }
        query_->findIn(batch, places_);
        if (order_ == ListingOrder::kBook)
            for (const uint32_t place : places_) found_.add(batch[place], read_ + place);
        else
            for (const uint32_t place : places_) held_.push_back({read_ + place, batch[place]});
        read_ += batch.size();
        foundCount_ += places_.size();
    }
}

void FindPass::handOver()
{
    // Ordered, the lines go to the feed all at once, when the last entry is found.
    if (!reader_ && !held_.empty()) found_ = listingInOrder(std::exchange(held_, ListedEntries()), order_);
    // The feed takes lines only when it has shown all it had, so it never holds a second
    // copy of those still waiting.
    if (found_.lines() == 0 || feed_.pending()) return;
    feed_.extend(std::move(found_));
    found_ = ListingText();
}

void FindPass::stop()
{
    interrupted_ = !finished_;
    reader_.reset();
    found_ = ListingText();
    held_ = ListedEntries();
    finished_ = true;
}
