#pragma once

#include <cstddef>
#include <new>

#include <sys/mman.h>

/// An allocator that takes whole pages from the system and gives them back on release, for the
/// large short-lived arrays of a listing: freed heap memory would stay in the program's peak.
template <typename T> struct TPageAllocator
{
    using value_type = T;

    TPageAllocator() = default;
    template <typename U> TPageAllocator(const TPageAllocator<U> &) {}

    T *allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        void *p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t n)
    {
        if (p)
            munmap(p, n * sizeof(T));
    }
    template <typename U> bool operator==(const TPageAllocator<U> &) const { return true; }
};
