#include "LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace {

// A huge page of x86-64. The system backs only whole, aligned huge pages of a mapping
// with them: a mapping is made of whole ones, on their boundary, so that none of it
// falls back to faulting in 4 KiB at a time.
constexpr size_t kHugePage = size_t{2} << 20;

size_t wholeHugePages(size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// Room of that many bytes (whole huge pages) on a huge page's boundary.
char* alignedRoom(size_t bytes)
{
    const size_t room = bytes + kHugePage;
    char* raw = static_cast<char*>(::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > raw) ::munmap(raw, static_cast<size_t>(aligned - raw));
    if (const size_t tail = static_cast<size_t>(raw + room - (aligned + bytes)); tail > 0)
        ::munmap(aligned + bytes, tail);
    return aligned;
}

} // namespace

void* mapPages(size_t bytes)
{
    const size_t size = wholeHugePages(bytes);
    char* pages = alignedRoom(size);
    ::madvise(pages, size, MADV_HUGEPAGE);  // only advice: without it the pages still work
    return pages;
}

void* remapPages(void* pages, size_t oldBytes, size_t newBytes)
{
    const size_t oldSize = wholeHugePages(oldBytes), newSize = wholeHugePages(newBytes);
    if (newSize == oldSize) return pages;
    // Moved onto room of its own, so that it stays on a huge page's boundary.
    char* target = alignedRoom(newSize);
    void* moved = ::mremap(pages, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        ::munmap(target, newSize);
        throw std::bad_alloc();
    }
    ::madvise(moved, newSize, MADV_HUGEPAGE);
    return moved;
}

void unmapPages(void* pages, size_t bytes) noexcept
{
    ::munmap(pages, wholeHugePages(bytes));
}
