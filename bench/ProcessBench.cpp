// The phone search as a whole process against what a Linux user would reach for: the same
// entries as a text file, searched with grep -F -c. Both are started, run and waited for
// in turn, iteration by iteration. notebook-find --count likewise, beside grep -c -F on
// the book itself.

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"
#include "runtime/Cp1251.h"
#include "text/Utf8.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string_view>
#include <string>
#include <vector>

namespace {

std::string outputOf(const std::vector<std::string>& command, const std::vector<std::string>& environment = {})
{
    const std::string file = benchFolder(0) + "-output.txt";
    runProcess(command, file.c_str(), 1, environment);
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Runs ours and grep in turn, iteration by iteration, taking turns at going first, and
// reports grep's time and ours over grep's. Both write into a file: grep told to write
// into /dev/null takes it as -q and stops at the first match.
void timeBesideGrep(benchmark::State& state, const std::vector<std::string>& ours,
                    const std::vector<std::string>& grep, const std::vector<std::string>& grepEnvironment = {})
{
    const std::string oursOut = benchFolder(0) + "-ours.txt", grepOut = benchFolder(0) + "-grep.txt";
    double oursSeconds = 0, grepSeconds = 0;
    bool grepFirst = true;
    for (auto _ : state) {
        double g = 0, o = 0;
        if (grepFirst) {
            g = runProcess(grep, grepOut.c_str(), 1, grepEnvironment).seconds;
            o = runProcess(ours, oursOut.c_str(), 1).seconds;
        } else {
            o = runProcess(ours, oursOut.c_str(), 1).seconds;
            g = runProcess(grep, grepOut.c_str(), 1, grepEnvironment).seconds;
        }
        grepFirst = !grepFirst;
        state.SetIterationTime(o);
        oursSeconds += o;
        grepSeconds += g;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["grep_ms"] = grepSeconds * 1e3 / n;
    state.counters["x_grep"] = oursSeconds / grepSeconds;
    std::remove(oursOut.c_str());
    std::remove(grepOut.c_str());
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

    timeBesideGrep(state, ours, grep);
    state.counters["found"] = std::stod(oursFound);
}

// The words notebook-find is timed with, picked from what BookGenerator.cpp makes: a whole
// name only a few entries have, a name in some 5 % of them (a surname, and from Пётр a
// patronymic), digits, a common surname typed on the Latin layout, and one in Latin letters.
struct FindWord {
    const char* label;
    const char* text;  // UTF-8, as typed
};
constexpr FindWord kFindWords[] = {
    {"rare_name", "Бирюкова Зоя Степановна"},
    {"common_name", "Петров"},
    {"digits", "4567"},
    {"wrong_layout", "gtnhjd"},
    {"latin", "ivanov"},
};

// The word in the book's code page, so that grep looks for what is there: the Latin words
// stay as they are and find nothing in a book of Cyrillic names, which is the most grep
// can be asked for them.
std::string inCp1251(std::string_view utf8)
{
    std::u16string text;
    for (size_t at = 0; at < utf8.size();) text += static_cast<char16_t>(utf8::next(utf8, at));
    return cp1251::fromUnicode(text).value();
}

void FindProcessVsGrep(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    const FindWord& word = kFindWords[state.range(1)];
    state.SetLabel(word.label);
    benchBook(count);
    InFolder folder(benchFolder(count));
    const std::vector<std::string> ours = {NOTEBOOK_FIND_PATH, "--book", "NoteBook.dat", "--count", "--", word.text};
    // grep looks for one exact string, case and layout as given, in the same bytes.
    const std::vector<std::string> grep = {"grep", "-c", "-F", "--", inCp1251(word.text), "NoteBook.dat"};
    const std::string oursFound = outputOf(ours);
    timeBesideGrep(state, ours, grep, {"LC_ALL=C"});
    state.counters["found"] = std::stod(oursFound);
    // grep takes a book with zero bytes for binary, where zero bytes end its lines: each
    // name is a line, so its count is the entries whose name holds the exact bytes.
    state.counters["grep_found"] = std::stod(outputOf(grep, {"LC_ALL=C"}));
}

BENCHMARK(PhoneSearchProcessVsGrep)->Arg(10000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FindProcessVsGrep)
    ->ArgsProduct({{10000, 1000000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"entries", "word"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
