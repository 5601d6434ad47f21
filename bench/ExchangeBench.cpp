// notebook-export and notebook-import as whole processes on the generated books. The
// export is timed beside cat copying its own output through a pipe (cat out | cat), the
// least any program that writes those bytes must spend; the import beside the export.
// Each pair takes turns at going first, iteration by iteration.

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* formatName(int64_t csv)
{
    return csv ? "csv" : "vcard";
}

std::vector<std::string> exportCommand(int64_t csv, const std::string& output)
{
    return {EXPORT_PATH, "--format", formatName(csv), "--output", output};
}

std::string contents(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a and b in turns; the seconds of each summed over the iterations. Before each
// one the dirty pages the other left are written out (untimed): an import's fdatasync
// would otherwise wait behind the 200 MB an export just wrote, a cost of neither.
template <class A, class B>
void takeTurns(benchmark::State& state, A a, B b, double& aSeconds, double& bSeconds)
{
    bool aFirst = true;
    auto settled = [](auto run) {
        ::sync();
        return run();
    };
    for (auto _ : state) {
        double ta = 0, tb = 0;
        if (aFirst) {
            ta = settled(a);
            tb = settled(b);
        } else {
            tb = settled(b);
            ta = settled(a);
        }
        aFirst = !aFirst;
        state.SetIterationTime(ta);
        aSeconds += ta;
        bSeconds += tb;
    }
}

void ExportVsCat(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    const std::string output = std::string("export.") + formatName(state.range(1));
    const auto ours = exportCommand(state.range(1), output);
    const std::vector<std::string> cat = {"sh", "-c", "cat " + output + " | cat >/dev/null"};
    // The output is removed before each export: replacing a 200 MB file makes the file
    // system free the old one, a cost of the disk (here with discard) and not of the export.
    auto exportAfresh = [&] {
        std::remove(output.c_str());
        return runProcess(ours).seconds;
    };
    std::remove(output.c_str());
    const double peak = peakMegabytes(ours);

    double oursSeconds = 0, catSeconds = 0;
    takeTurns(state, exportAfresh, [&] { return runProcess(cat).seconds; }, oursSeconds, catSeconds);
    const double n = static_cast<double>(state.iterations());
    state.counters["cat_ms"] = catSeconds * 1e3 / n;
    state.counters["x_cat"] = oursSeconds / catSeconds;
    state.counters["output_MB"] = static_cast<double>(std::filesystem::file_size(output)) / (1 << 20);
    state.counters["peak_MB"] = peak;
    std::remove(output.c_str());  // the bench data folder keeps only the generated books
}

void ImportVsExport(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    const std::string exported = std::string("import.") + formatName(state.range(1));
    const std::string scratch = std::string("export-again.") + formatName(state.range(1));
    runProcess(exportCommand(state.range(1), exported));
    const std::vector<std::string> ours = {IMPORT_PATH, "--book", "imported.dat", exported};
    double importCpuSeconds = 0;
    auto import = [&] {
        std::remove("imported.dat");
        const ProcessRun run = runProcess(ours);
        importCpuSeconds += run.cpuSeconds;
        return run.seconds;
    };
    auto exportAgain = [&] {
        std::remove(scratch.c_str());
        return runProcess(exportCommand(state.range(1), scratch)).seconds;
    };
    std::remove("imported.dat");
    const double peak = peakMegabytes(ours);
    if (contents("imported.dat") != contents("NoteBook.dat"))
        state.SkipWithError("the imported book differs from the exported one");

    double importSeconds = 0, exportSeconds = 0;
    takeTurns(state, import, exportAgain, importSeconds, exportSeconds);
    const double n = static_cast<double>(state.iterations());
    state.counters["export_ms"] = exportSeconds * 1e3 / n;
    state.counters["x_export"] = importSeconds / exportSeconds;
    state.counters["import_cpu_ms"] = importCpuSeconds * 1e3 / n;
    state.counters["peak_MB"] = peak;
    for (const std::string& written : {exported, scratch, std::string("imported.dat")})
        std::remove(written.c_str());
}

void formats(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"entries", "csv"});
    for (int64_t count : {10000, 1000000})
        for (int64_t csv : {0, 1}) b->Args({count, csv});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(ExportVsCat)->Apply(formats);
BENCHMARK(ImportVsExport)->Apply(formats);

} // namespace
