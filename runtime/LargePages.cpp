#include "LargePages.h"

#include <sys/mman.h>

void* mapPages(size_t bytes)
{
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    ::madvise(pages, bytes, MADV_HUGEPAGE);  // only advice: without it the pages still work
    return pages;
}

void* remapPages(void* pages, size_t oldBytes, size_t newBytes)
{
    void* moved = ::mremap(pages, oldBytes, newBytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    ::madvise(moved, newBytes, MADV_HUGEPAGE);
    return moved;
}

void unmapPages(void* pages, size_t bytes) noexcept
{
    ::munmap(pages, bytes);
}
