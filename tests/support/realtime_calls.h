#pragma once

#include <cstddef>
#include <string_view>

namespace tolvin::test
{
/** Counts, on the calling thread while the object lives, the calls that a
    realtime thread must never make: every form of operator new and delete,
    the malloc family and free, pthread mutex and rwlock locks, condition
    waits, sem_wait, futex waits, read, write, open, fsync, sleeps and poll.
    Linking this file into a test executable replaces those functions there
    with counting forwarders; other threads count nothing. */
class ScopedRealtimeCallCounter
{
public:
    /** Whether the malloc family counts: not under the address or thread
        sanitizer, whose allocator must stay the only one. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr bool countsMallocFamily = false;
#else
    static constexpr bool countsMallocFamily = true;
#endif

    ScopedRealtimeCallCounter() noexcept;
    ~ScopedRealtimeCallCounter();

    /** Every watched call counted so far. */
    std::size_t getCount() const noexcept;

    /** The heap allocations counted so far (operator new and the malloc family). */
    std::size_t getAllocationCount() const noexcept;

    /** The name of the first call counted ("operator new", "pthread_mutex_lock" …), empty when none. */
    std::string_view getFirstCall() const noexcept;

    ScopedRealtimeCallCounter (const ScopedRealtimeCallCounter&) = delete;
    ScopedRealtimeCallCounter& operator= (const ScopedRealtimeCallCounter&) = delete;

private:
    std::size_t callsBefore;
    std::size_t allocationsBefore;
    const char* firstCallBefore;
    bool wasArmed;
};
} // namespace tolvin::test
