#include "tests/support/allocationcounter.h"

#include <cstdlib>
#include <new>

std::atomic<long> allocations {0};

// These replace the library's operator new and delete for the whole program; its array
// forms call these, so new[] is counted too.
void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
