/*
 * Replaces the global operator new and delete of the program it is linked into, so that a thread
 * can count its own allocations. The forms of new pass through one helper, which adds to a
 * thread-local tally while the thread is armed. A scoped counter arms its thread, notes the tally
 * at its start and reports the difference.
 */
#include "tests/support/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so that threads outside the code under test do not count.
thread_local bool armed = false;
// Grows without being reset, since counters read it as differences: a nested counter would
// otherwise spoil the count of the one around it.
thread_local std::size_t allocations = 0;

// An alignment of 0 stands for the default one and so takes the malloc branch.
void* allocate (std::size_t size, std::size_t alignment, bool throwing)
{
    if (armed)
        ++allocations;

    // malloc (0) may return null, which would be taken for a failure below, while operator new
    // owes its caller a real pointer.
    size = size == 0 ? 1 : size;
    // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become (100 + 63) /
    // 64 * 64 = 128.
    void* memory = alignment <= alignof (std::max_align_t)
                       ? std::malloc (size)
                       : std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);

    if (memory == nullptr && throwing)
        throw std::bad_alloc();

    return memory;
}
} // namespace

namespace tolvin::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : countBefore (allocations), wasArmed (armed)
{
    armed = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restores instead of disarming, so an outer counter goes on counting after an inner one ends.
    armed = wasArmed;
}

std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    return allocations - countBefore;
}
} // namespace tolvin::test

void* operator new (std::size_t size)
{
    return allocate (size, 0, true);
}
void* operator new[] (std::size_t size)
{
    return allocate (size, 0, true);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, 0, false);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, 0, false);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocate (size, static_cast<std::size_t> (alignment), true);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocate (size, static_cast<std::size_t> (alignment), true);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (alignment), false);
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (alignment), false);
}

// malloc and aligned_alloc memory both go back through free, so the delete forms can ignore size
// and alignment.
void operator delete (void* memory) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free (memory);
}
