// phone_search PHONE: counts the entries of NoteBook.dat in the working directory whose
// phone is PHONE, through the program's own search. A benchmark tool, timed as a whole
// process against grep; the program itself has no command line.

#include "notebook/Search.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: phone_search PHONE\n");
        return 2;
    }
    uint64_t found = 0;
    findRecords(kFindPhone, argv[1], [&](const NoteRecord&) { ++found; });
    std::printf("%llu\n", static_cast<unsigned long long>(found));
    return 0;
}
