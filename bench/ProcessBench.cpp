// The phone search as a whole process against what a Linux user would reach for: the same
// entries as a text file, searched with grep -F -c. Both are started, run and waited for
// in turn, iteration by iteration.

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string outputOf(const std::vector<std::string>& command)
{
    const std::string file = benchFolder(0) + "-output.txt";
    runProcess(command, file.c_str(), 1);
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

void PhoneSearchProcessVsGrep(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    const GeneratedBook& book = benchBook(count);
    InFolder folder(benchFolder(count));
    const std::vector<std::string> ours = {PHONE_SEARCH_PATH, book.somePhone};
    const std::vector<std::string> grep = {"grep", "-F", "-c", book.somePhone, book.textFile};
    const std::string oursFound = outputOf(ours), grepFound = outputOf(grep);
    if (oursFound != grepFound)
        state.SkipWithError(("phone_search found " + oursFound + ", grep " + grepFound).c_str());

    double oursSeconds = 0, grepSeconds = 0;
    bool grepFirst = true;
    for (auto _ : state) {
        double g = 0, o = 0;
        if (grepFirst) {
            g = runProcess(grep, "/dev/null", 1).seconds;
            o = runProcess(ours).seconds;
        } else {
            o = runProcess(ours).seconds;
            g = runProcess(grep, "/dev/null", 1).seconds;
        }
        grepFirst = !grepFirst;
        state.SetIterationTime(o);
        oursSeconds += o;
        grepSeconds += g;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["grep_ms"] = grepSeconds * 1e3 / n;
    state.counters["x_grep"] = oursSeconds / grepSeconds;
    state.counters["found"] = std::stod(oursFound);
}

BENCHMARK(PhoneSearchProcessVsGrep)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
