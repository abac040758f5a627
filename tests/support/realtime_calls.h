#pragma once

#include <cstddef>
#include <string_view>

namespace tolvin::test
{
/** Counts, on the calling thread while the object lives, the calls that a
    realtime thread must never make: every form of operator new and delete,
    the malloc family and free; pthread mutex, rwlock and spin locks,
    condition waits, sem_wait and futex waits; open, openat, creat, read,
    write, pread, pwrite, readv, writev, fsync and fdatasync; send, sendto,
    sendmsg, recv, recvfrom and recvmsg; mmap, munmap and mremap (not
    under the sanitizers); sleeps,
    sched_yield, poll, ppoll, select and epoll_wait; pthread_create and
    pthread_join; fopen, fwrite, fputs, puts, printf, fprintf and vfprintf
    (a buffered write may never reach write); and a throw ("__cxa_throw",
    from the allocation of its exception on, under the sanitizers too).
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

    /** Whether mmap, munmap and mremap count: not under the sanitizers,
        whose runtimes map memory through them while they start. */
    static constexpr bool countsMappings = countsMallocFamily;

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
