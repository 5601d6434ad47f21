// Corrections and deletions. Deleting the first entry moves every later record up, so it
// rewrites the whole book and keeps all of it in the journal first; it is set beside the
// least a program can do to write the book durably, dd copying it with conv=fdatasync.
// The two take turns at going first, with the disk settled by sync (untimed) before each.
// Correcting one entry writes one record and its journal, whatever the book's size.

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"

#include "notebook/BookHistory.h"
#include "store/BookChange.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// A copy of the generated book to change, in a folder beside it.
std::string bookToChange(uint64_t count)
{
    benchBook(count);
    const std::string folder = benchFolder(count) + "-change";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(benchFolder(count) + "/NoteBook.dat", folder + "/NoteBook.dat",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
}

ReadRecord recordAt(uint64_t index)
{
    ReadRecord read{index, {}};
    BookReader reader;
    uint64_t at = 0;
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next()) {
        if (index < at + batch.size()) {
            read.record = batch[index - at];
            while (!reader.next().empty()) {}  // to the end, which lets the lock go
            break;
        }
        at += batch.size();
    }
    return read;
}

// Times a change of a fresh copy of the book of this many entries beside dd, taking turns
// at going first, with the disk settled before each. prepare (untimed) gets the copy ready
// and returns the change to time; the book must then be of size bytes, else what is said.
void besideDd(benchmark::State& state, const std::function<std::function<void()>()>& prepare, uint64_t size,
              const char* wrongSize)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    const std::string folder = bookToChange(count);
    InFolder in(folder);
    const std::vector<std::string> dd = {"dd", "if=NoteBook.dat", "of=copy.dat", "bs=1M", "conv=fdatasync",
                                         "status=none"};
    double ours = 0, dds = 0, peak = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(benchFolder(count) + "/NoteBook.dat", "NoteBook.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove("copy.dat");
        const std::function<void()> change = prepare();
        ::sync();
        double o = 0, d = 0;
        auto ourRun = [&] {
            PeakProbe probe;
            const auto start = Clock::now();
            change();
            o = secondsSince(start);
            peak = std::max(peak, probe.megabytes());
        };
        if (oursFirst) {
            ourRun();
            ::sync();
            d = runProcess(dd).seconds;
        } else {
            d = runProcess(dd).seconds;
            ::sync();
            ourRun();
        }
        oursFirst = !oursFirst;
        state.ResumeTiming();
        state.SetIterationTime(o);
        if (std::filesystem::file_size("NoteBook.dat") != size) state.SkipWithError(wrongSize);
        ours += o;
        dds += d;
    }
    state.counters["dd_ms"] = dds * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_dd"] = ours / dds;
    state.counters["peak_MB"] = peak;
    std::filesystem::remove("copy.dat");
}

void DeleteFirstEntry(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    besideDd(
        state,
        [] {
            const ReadRecord first = recordAt(0);
            return std::function<void()>([first] { removeRecords({&first, 1}); });
        },
        (count - 1) * kRecordSize, "the deletion did not take one record off");
}

void CorrectOneEntry(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    InFolder in(bookToChange(count));
    ReadRecord entry = recordAt(count / 2);
    NoteRecord other = entry.record;
    other.vozr = entry.record.vozr + 1;
    for (auto _ : state) {
        replaceRecord(entry, other);
        std::swap(entry.record, other);
    }
}

// Taking back the deletion of the first entry puts it back before all the others: the
// whole book moves down, as it moved up for the deletion, beside dd as above.
void UndoDeleteFirstEntry(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    besideDd(
        state,
        [] {
            auto history = std::make_shared<BookHistory>();
            BookChange deletion;
            deletion.removals = {recordAt(0)};
            history->make(BookChangeKind::Deletion, deletion);
            return std::function<void()>([history] { history->undo(); });
        },
        count * kRecordSize, "the entry did not come back");
}

// Taking back an import of 100,000 entries at the end of the book: every one of them is
// checked against what the import wrote, and the book is cut.
void UndoImport(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    InFolder in(bookToChange(count));
    const NoteRecord some = recordAt(count / 2).record;
    BookChange import;
    for (uint64_t i = 0; i < 100000; ++i) {
        NoteRecord record = some;
        record.vozr = static_cast<int32_t>(i);
        import.additions.push_back(record);
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BookHistory history;
        history.make(BookChangeKind::Import, import);
        state.ResumeTiming();
        PeakProbe probe;
        history.undo();
        peak = std::max(peak, probe.megabytes());
    }
    state.counters["peak_MB"] = peak;
}

BENCHMARK(UndoDeleteFirstEntry)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UndoImport)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteFirstEntry)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CorrectOneEntry)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
