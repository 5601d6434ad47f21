// The phone search as a whole process against what a Linux user would reach for: the same
// entries as a text file, searched with grep -F -c. Both are started, run and waited for
// in turn, iteration by iteration.

#include "BenchBooks.h"
#include "Measure.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs the command with its output to outputFile and returns the wall time in seconds.
double runProcess(const std::vector<std::string>& command, const char* outputFile = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + command[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = secondsSince(start);
    // grep -c exits with 1 when it counts nothing; anything else is a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) throw std::runtime_error(command[0] + " failed");
    return seconds;
}

std::string outputOf(const std::vector<std::string>& command)
{
    const std::string file = benchFolder(0) + "-output.txt";
    runProcess(command, file.c_str());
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
            g = runProcess(grep);
            o = runProcess(ours);
        } else {
            o = runProcess(ours);
            g = runProcess(grep);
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
