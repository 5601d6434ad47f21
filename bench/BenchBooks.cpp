/*
 * Gives the benchmarks a generated book by entry count and fixed age, running the generator at a
 * pair's first request and handing back the stored result afterwards.
 */
#include "BenchBooks.h"

#include <cstdlib>
#include <map>
#include <utility>

std::string benchFolder(uint64_t count, int everyoneAged)
{
    const char* root = std::getenv("NOTEBOOK_BENCH_DATA");
    // An empty variable falls back to the temporary folder, like an unset one.
    std::string folder = std::string(root && *root ? root : "/tmp/notebook-bench") + "/book-" +
                         std::to_string(count);
    if (everyoneAged >= 0) folder += "-aged-" + std::to_string(everyoneAged);
    return folder;
}

const GeneratedBook& benchBook(uint64_t count, int everyoneAged)
{
    static std::map<std::pair<uint64_t, int>, GeneratedBook> books;
    const auto key = std::make_pair(count, everyoneAged);
    auto it = books.find(key);
    if (it == books.end())
        it = books.emplace(key, generateBook(benchFolder(count, everyoneAged), count, everyoneAged)).first;
    return it->second;
}
