#pragma once

#include <cstddef>

namespace tolvin::test
{
/** Counts the heap allocations (every form of global operator new) that the
    calling thread makes while the object lives. Linking this file into a test
    executable replaces the global operator new and delete there. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** Allocations counted so far. */
    std::size_t getCount() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t countBefore;
    bool wasArmed;
};
} // namespace tolvin::test
