// The book operations at 10,000, 100,000 and 1,000,000 entries, each timed beside the raw
// read of the same file in the same iteration: x_floor is their ratio, the figure that
// says how far an operation stands from what the machine allows.

#include "BenchBooks.h"
#include "Measure.h"
#include "notebook/AgeDistribution.h"
#include "notebook/ListingText.h"
#include "notebook/Search.h"
#include "store/NoteFile.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <fstream>
#include <unistd.h>

namespace {

// Times op beside the floor, iteration by iteration, so both see the same machine
// (two cores shared with others). The reported time is op's alone.
template <class Op>
void besideFloor(benchmark::State& state, Op op)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    const GeneratedBook& book = benchBook(count);
    InFolder folder(benchFolder(count));
    double floorPeak = 0, opPeak = 0;
    {
        PeakProbe probe;
        benchmark::DoNotOptimize(rawRead(book.book));
        floorPeak = probe.megabytes();
    }
    {
        PeakProbe probe;
        op(book);
        opPeak = probe.megabytes();
    }
    double floorSeconds = 0, opSeconds = 0;
    bool floorFirst = true;
    for (auto _ : state) {
        // Whichever runs second finds the caches as the first left them: take turns.
        double floor = 0, took = 0;
        auto timeFloor = [&] {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(rawRead(book.book));
            floor = secondsSince(start);
        };
        auto timeOp = [&] {
            const auto start = Clock::now();
            op(book);
            took = secondsSince(start);
        };
        if (floorFirst) {
            timeFloor();
            timeOp();
        } else {
            timeOp();
            timeFloor();
        }
        floorFirst = !floorFirst;
        state.SetIterationTime(took);
        floorSeconds += floor;
        opSeconds += took;
    }
    state.counters["floor_ms"] = floorSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_floor"] = opSeconds / floorSeconds;
    state.counters["peak_MB"] = opPeak;
    state.counters["floor_peak_MB"] = floorPeak;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * kRecordSize));
}

void RawRead(benchmark::State& state)
{
    besideFloor(state, [](const GeneratedBook& book) { benchmark::DoNotOptimize(rawRead(book.book)); });
}

void Visit(benchmark::State& state)
{
    besideFloor(state, [](const GeneratedBook&) {
        int64_t sum = 0;
        forEachRecord([&](const NoteRecord& record) { sum += record.vozr; });
        benchmark::DoNotOptimize(sum);
    });
}

void Distribution(benchmark::State& state)
{
    besideFloor(state, [](const GeneratedBook&) { benchmark::DoNotOptimize(ageDistribution()); });
}

template <int Mode>
void Find(benchmark::State& state)
{
    besideFloor(state, [](const GeneratedBook& book) {
        // An age, a capital П (Windows-1251 0xCF) and the phone of the middle entry.
        const std::string criterion = Mode == kFindAge ? "33" : Mode == kFindLetter ? "\xCF" : book.somePhone;
        uint64_t found = 0;
        findRecords(Mode, criterion, [&](const NoteRecord&) { ++found; });
        benchmark::DoNotOptimize(found);
    });
}

// Writing the same number of bytes into fresh memory, as the listing gets it: what the
// text would cost if making each character were free.
double freshMemorySeconds(size_t bytes)
{
    const auto start = Clock::now();
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return 0;
    ::madvise(pages, bytes, MADV_HUGEPAGE);
    std::memset(pages, 1, bytes);
    benchmark::DoNotOptimize(pages);
    ::munmap(pages, bytes);
    return secondsSince(start);
}

void ListingTextOfBook(benchmark::State& state)
{
    size_t textBytes = 0;
    besideFloor(state, [&](const GeneratedBook&) {
        ListingText listing;
        listAll(listing);
        textBytes = listing.text().size() * sizeof(char16_t);
        benchmark::DoNotOptimize(listing.text().data());
    });
    double fill = 0;
    for (int i = 0; i < 5; ++i) fill += freshMemorySeconds(textBytes);
    state.counters["fresh_memory_ms"] = fill * 1e3 / 5;
}

// One record appended to an empty book and to the 1,000,000-entry book, alternately, each
// cut back afterwards (outside the timing): the append must not depend on the book's size.
void Append(benchmark::State& state)
{
    const uint64_t largeCount = 1000000;
    const GeneratedBook& large = benchBook(largeCount);
    const std::string emptyFolder = benchFolder(0) + "-append";
    std::filesystem::create_directories(emptyFolder);
    const std::string largeFolder = benchFolder(largeCount);
    const NoteRecord record = generatedRecord(largeCount);
    const auto largeSize = static_cast<off_t>(largeCount * kRecordSize);

    auto appendIn = [&](const std::string& folder, off_t size) {
        InFolder in(folder);
        std::filesystem::resize_file(kBookFileName, size);
        const auto start = Clock::now();
        appendRecord(record);
        const double took = secondsSince(start);
        std::filesystem::resize_file(kBookFileName, size);
        return took;
    };
    double emptyPeak = 0, largePeak = 0;
    {
        InFolder in(emptyFolder);
        std::ofstream(kBookFileName, std::ios::trunc);
    }
    {
        PeakProbe probe;
        appendIn(emptyFolder, 0);
        emptyPeak = probe.megabytes();
    }
    {
        PeakProbe probe;
        appendIn(largeFolder, largeSize);
        largePeak = probe.megabytes();
    }
    double emptySeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        emptySeconds += appendIn(emptyFolder, 0);
        const double took = appendIn(largeFolder, largeSize);
        largeSeconds += took;
        state.SetIterationTime(took);
    }
    benchmark::DoNotOptimize(large);
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_ms"] = emptySeconds * 1e3 / n;
    state.counters["large_ms"] = largeSeconds * 1e3 / n;
    state.counters["large_over_empty"] = largeSeconds / emptySeconds;
    state.counters["peak_MB"] = std::max(emptyPeak, largePeak);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(RawRead)->Apply(sizes);
BENCHMARK(Visit)->Apply(sizes);
BENCHMARK(Distribution)->Apply(sizes);
BENCHMARK(Find<kFindAge>)->Name("FindAge")->Apply(sizes);
BENCHMARK(Find<kFindLetter>)->Name("FindLetter")->Apply(sizes);
BENCHMARK(Find<kFindPhone>)->Name("FindPhone")->Apply(sizes);
BENCHMARK(ListingTextOfBook)->Name("ListingText")->Apply(sizes);
BENCHMARK(Append)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
