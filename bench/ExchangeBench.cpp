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

// A CSV file whose first row opens a quote that never closes, before the million rows of
// the export: the import refuses that row and reads every line after it again as a row,
// beside the import of the same rows without it (x_normal; target at most 2).
void ImportAfterAnOpenQuote(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    runProcess(exportCommand(1, "rows.csv"));
    {
        const std::string rows = contents("rows.csv");
        const size_t header = rows.find('\n') + 1;
        std::ofstream("open-quote.csv", std::ios::binary | std::ios::trunc)
            << rows.substr(0, header) << "\"Кавычка не закрыта,1\n" << rows.substr(header);
    }
    auto importOf = [](const char* file) {
        return std::vector<std::string>{IMPORT_PATH, "--skip-invalid", "--book", "imported.dat", file};
    };
    const auto open = importOf("open-quote.csv"), normal = importOf("rows.csv");
    std::remove("imported.dat");
    runProcess(open);
    if (contents("imported.dat") != contents("NoteBook.dat"))
        state.SkipWithError("the rows after the open quote were not all imported");
    // Once more each, untimed: the first import after 200 MB were written finds fewer
    // huge pages free, whichever it is.
    for (const auto* command : {&normal, &open}) {
        std::remove("imported.dat");
        runProcess(*command);
    }

    double openCpu = 0, normalCpu = 0;
    auto timed = [](const std::vector<std::string>& command, double& cpu) {
        std::remove("imported.dat");
        const ProcessRun run = runProcess(command);
        cpu += run.cpuSeconds;
        return run.seconds;
    };
    double openSeconds = 0, normalSeconds = 0;
    takeTurns(state, [&] { return timed(open, openCpu); }, [&] { return timed(normal, normalCpu); }, openSeconds,
              normalSeconds);
    const double n = static_cast<double>(state.iterations());
    state.counters["normal_ms"] = normalSeconds * 1e3 / n;
    state.counters["x_normal"] = openSeconds / normalSeconds;
    state.counters["open_cpu_ms"] = openCpu * 1e3 / n;
    state.counters["normal_cpu_ms"] = normalCpu * 1e3 / n;
    state.counters["x_normal_cpu"] = openCpu / normalCpu;
    for (const char* written : {"rows.csv", "open-quote.csv", "imported.dat"}) std::remove(written);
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
// Four turns, so that each goes first as often as the other.
BENCHMARK(ImportAfterAnOpenQuote)
    ->ArgNames({"entries"})
    ->Arg(1000000)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
