#pragma once
// Memory of its own for an array that grows large (a listing, the records of an
// import): anonymous pages, asked to be huge pages where the system allows. Faulting in
// a hundred megabytes 4 KiB at a time costs far more than writing them.

#include <cstddef>
#include <new>

// Pages for this many bytes, left unwritten: only what is written becomes resident.
// Throws std::bad_alloc.
void* mapPages(size_t bytes);
// The pages moved to a larger room without copying what they hold. Throws std::bad_alloc.
void* remapPages(void* pages, size_t oldBytes, size_t newBytes);
void unmapPages(void* pages, size_t bytes) noexcept;

// From this size on an array is worth pages of its own.
inline constexpr size_t kLargeFrom = size_t{4} << 20;

// An allocator for std::vector that gives large arrays pages of their own.
template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        return static_cast<T*>(bytes < kLargeFrom ? ::operator new(bytes) : mapPages(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLargeFrom)
            ::operator delete(p);
        else
            unmapPages(p, bytes);
    }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept { return true; }
};
