// The repeats of the generated books beside "Считать" of the same book: the repeats'
// listing text (the book read whole, grouped, each group's lines) beside the whole
// listing's, and notebook-find --repeats beside notebook-find listing the whole book, as
// processes. Each pair takes turns at going first, iteration by iteration. The generated
// books hold some 147,000 different names, so at a million entries nearly every entry is
// in a group (137,641 groups, 998,978 entries): the heaviest case, the whole book listed
// again in groups.

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"
#include "notebook/ListingText.h"
#include "notebook/Repeats.h"
#include "store/NoteFile.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Times ours beside read in turns; the iteration's time is ours.
void besideRead(benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& read)
{
    double oursSeconds = 0, readSeconds = 0;
    bool oursFirst = false;
    for (auto _ : state) {
        double o = 0, r = 0;
        if (oursFirst) {
            o = ours();
            r = read();
        } else {
            r = read();
            o = ours();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(o);
        oursSeconds += o;
        readSeconds += r;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readSeconds * 1e3 / n;
    state.counters["x_read"] = oursSeconds / readSeconds;
}

void RepeatsListing(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    uint64_t lines = 0;
    double peak = 0, readPeak = 0;
    auto timed = [](ListingText& listing, const std::function<void(ListingText&)>& make, double* peakMB) {
        PeakProbe probe;
        const auto start = Clock::now();
        make(listing);
        benchmark::DoNotOptimize(listing.text().data());
        const double seconds = secondsSince(start);
        if (peakMB) *peakMB = std::max(*peakMB, probe.megabytes());
        return seconds;
    };
    besideRead(
        state,
        [&] {
            ListingText listing;
            const double seconds = timed(listing, [](ListingText& l) { listRepeats(l, kBookFileName); }, &peak);
            lines = listing.lines();
            return seconds;
        },
        [&] {
            ListingText listing;
            return timed(listing, [](ListingText& l) { listAll(l); }, &readPeak);
        });
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["peak_MB"] = peak;
    state.counters["read_peak_MB"] = readPeak;
}

void RepeatsCommand(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    const std::vector<std::string> repeats = {NOTEBOOK_FIND_PATH, "--book", "NoteBook.dat", "--repeats"};
    const std::vector<std::string> all = {NOTEBOOK_FIND_PATH, "--book", "NoteBook.dat"};
    besideRead(state, [&] { return runProcess(repeats, "/dev/null", 1).seconds; },
               [&] { return runProcess(all, "/dev/null", 1).seconds; });
    state.counters["peak_MB"] = peakMegabytes(repeats);
    state.counters["read_peak_MB"] = peakMegabytes(all);
}

BENCHMARK(RepeatsListing)->Arg(100000)->Arg(1000000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatsCommand)->Arg(1000000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
