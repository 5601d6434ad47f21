#pragma once
// The generated books the benchmarks read, made once per run under the bench data folder
// ($NOTEBOOK_BENCH_DATA, or /tmp/notebook-bench): never inside the source tree.

#include "BookGenerator.h"

#include <cstdint>
#include <string>

// The folder holding NoteBook.dat of count generated entries.
std::string benchFolder(uint64_t count, int everyoneAged = -1);
const GeneratedBook& benchBook(uint64_t count, int everyoneAged = -1);
