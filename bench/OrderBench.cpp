// The listing's text in another order beside the same text in book order: the whole book
// read, ordered by name (ICU's sort keys, one per entry) or by age, and its lines made,
// against reading it and making its lines as they stand. x_book is their ratio; the
// window's figure, where the text area's own work comes on top, is WindowReadOrdered.

#include "BenchBooks.h"
#include "Measure.h"
#include "notebook/ListingOrder.h"
#include "store/NoteFile.h"

#include <benchmark/benchmark.h>

namespace {

void OrderedListingText(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    const auto order = static_cast<ListingOrder>(state.range(1));
    benchBook(count);
    InFolder folder(benchFolder(count));
    auto list = [](ListingOrder o) {
        ListingText lines;
        listAll(lines, o);
        benchmark::DoNotOptimize(lines.text().data());
        return lines.lines();
    };
    double peak = 0, bookPeak = 0;
    {
        PeakProbe probe;
        if (list(order) != count) state.SkipWithError("the ordered listing lost entries");
        peak = probe.megabytes();
    }
    {
        PeakProbe probe;
        list(ListingOrder::kBook);
        bookPeak = probe.megabytes();
    }
    double bookSeconds = 0, orderedSeconds = 0;
    bool bookFirst = true;
    for (auto _ : state) {
        double book = 0, ordered = 0;
        auto timeBook = [&] {
            const auto start = Clock::now();
            list(ListingOrder::kBook);
            book = secondsSince(start);
        };
        auto timeOrdered = [&] {
            const auto start = Clock::now();
            list(order);
            ordered = secondsSince(start);
        };
        // Whichever runs second finds the caches as the first left them: take turns.
        if (bookFirst) {
            timeBook();
            timeOrdered();
        } else {
            timeOrdered();
            timeBook();
        }
        bookFirst = !bookFirst;
        state.SetIterationTime(ordered);
        bookSeconds += book;
        orderedSeconds += ordered;
    }
    state.counters["book_ms"] = bookSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_book"] = orderedSeconds / bookSeconds;
    state.counters["peak_MB"] = peak;
    state.counters["book_peak_MB"] = bookPeak;
}

// Second argument: the order (1 by name, 2 by age).
// A million by name takes long enough that the library would time it once: five turns.
BENCHMARK(OrderedListingText)->Args({10000, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OrderedListingText)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
