// notebook-sync on a book of 100,000 entries, as a whole process: the first round, which
// writes a card for every entry, beside a plain loop that writes the same files (open,
// write, close; no sync); a round with nothing new, beside cat reading every card; and a
// round after a tenth of the entries were corrected in the book, each card changed in its
// lines of the age, beside the plain loop writing those cards.
// Each pair takes turns at going first; the disk is settled with sync (untimed) before
// each, and the cards of a first round are removed before the next (untimed).

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const std::vector<std::string> kSync = {SYNC_PATH, "cards"};

std::vector<std::pair<std::string, std::string>> cardsIn(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> cards;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".vcf") continue;
        std::ifstream in(file.path(), std::ios::binary);
        cards.emplace_back(file.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return cards;
}

// The same files, written the plainest way.
double plainLoop(const std::vector<std::pair<std::string, std::string>>& cards)
{
    std::filesystem::remove_all("plain");
    std::filesystem::create_directory("plain");
    ::sync();
    const auto start = Clock::now();
    for (const auto& [name, bytes] : cards) {
        const int fd = ::open(("plain/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
    }
    return secondsSince(start);
}

double firstRound()
{
    std::filesystem::remove_all("cards");
    ::sync();
    return runProcess(kSync).seconds;
}

void SyncFirstRound(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    firstRound();
    const auto cards = cardsIn("cards");
    if (cards.size() != count) state.SkipWithError("the round did not write a card for every entry");
    double ours = 0, plain = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double o, p;
        if (oursFirst) {
            o = firstRound();
            p = plainLoop(cards);
        } else {
            p = plainLoop(cards);
            o = firstRound();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(o);
        ours += o;
        plain += p;
    }
    state.counters["plain_ms"] = plain * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_plain"] = ours / plain;
    state.counters["peak_MB"] = [] {
        std::filesystem::remove_all("cards");
        return peakMegabytes(kSync);
    }();
    std::filesystem::remove_all("plain");
    std::filesystem::remove_all("cards");
}

void SyncNothingNew(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    firstRound();
    // cat cards/*.vcf, but 100,000 names are more than one command line takes.
    const std::vector<std::string> cat = {"sh", "-c", "find cards -name '*.vcf' -print0 | xargs -0 cat >/dev/null"};
    const auto stateBefore = std::filesystem::last_write_time("cards/.notebook-sync");
    double ours = 0, cats = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        ::sync();
        double o, c;
        if (oursFirst) {
            o = runProcess(kSync).seconds;
            c = runProcess(cat).seconds;
        } else {
            c = runProcess(cat).seconds;
            o = runProcess(kSync).seconds;
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(o);
        ours += o;
        cats += c;
    }
    if (std::filesystem::last_write_time("cards/.notebook-sync") != stateBefore)
        state.SkipWithError("a round with nothing new wrote its state");
    state.counters["cat_ms"] = cats * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_cat"] = ours / cats;
    std::filesystem::remove_all("cards");
}

void SyncTenthCorrected(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    // A book of its own: the generated one stays as the other benchmarks read it.
    std::filesystem::copy_file("NoteBook.dat", "corrected.dat", std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::string> sync = {SYNC_PATH, "--book", "corrected.dat", "corrected-cards"};
    std::filesystem::remove_all("corrected-cards");
    runProcess(sync);
    std::string book;
    {
        std::ifstream in("corrected.dat", std::ios::binary);
        book.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    double ours = 0, plain = 0;
    uint64_t corrected = 0;
    for (auto _ : state) {
        // Every tenth entry one year older, then younger again, round after round.
        for (size_t at = 0; at + 80 <= book.size(); at += 800) book[at + 76] ^= 1;
        std::ofstream("corrected.dat", std::ios::binary | std::ios::trunc) << book;
        std::vector<std::pair<std::string, std::string>> cards;
        for (auto& card : cardsIn("corrected-cards"))
            if (cards.size() < count / 10) cards.push_back(std::move(card));
        ::sync();
        const double p = plainLoop(cards);
        ::sync();
        const double o = runProcess(sync).seconds;
        state.SetIterationTime(o);
        ours += o;
        plain += p;
        corrected += count / 10;
    }
    state.counters["plain_ms"] = plain * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_plain"] = ours / plain;
    state.counters["us_per_card"] = ours * 1e6 / static_cast<double>(corrected);
    std::filesystem::remove_all("plain");
    std::filesystem::remove_all("corrected-cards");
    std::filesystem::remove("corrected.dat");
}

BENCHMARK(SyncFirstRound)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SyncNothingNew)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SyncTenthCorrected)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
