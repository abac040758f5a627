/*
 * Counts, per thread, calls that real-time code should avoid: allocation, locks, waits, file and
 * socket access, standard I/O and throws. It defines those functions itself; each definition adds
 * to thread-local totals if its thread is armed, then passes the call on to the real one, found
 * through dlsym or, for the heap, through glibc's internal names. A ScopedRealtimeCallCounter arms
 * its thread, remembers the totals at its start and reports the differences. On a thread without
 * one, calls are forwarded uncounted.
 */
#include "tests/support/realtime_calls.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// glibc's own allocator entry points: the counting forwarders below call
// these, so that one allocation counts once whichever way it came in.
extern "C" void* __libc_malloc (std::size_t size);
extern "C" void* __libc_calloc (std::size_t count, std::size_t size);
extern "C" void* __libc_realloc (void* memory, std::size_t size);
extern "C" void* __libc_memalign (std::size_t alignment, std::size_t size);
extern "C" void* __libc_valloc (std::size_t size);
extern "C" void* __libc_pvalloc (std::size_t size);
extern "C" void __libc_free (void* memory);

namespace
{
// Per thread, so that threads outside the code under test do not count.
// Plain values only: these are read inside malloc, before any constructor.
thread_local bool armed = false;
// The totals only grow and are never reset. Each counter subtracts the values it saw at its start,
// which is what lets counters nest.
thread_local std::size_t calls = 0;
thread_local std::size_t allocations = 0;
// Points at string literals, so recording a name needs no copy and the pointer stays valid for the
// whole run.
thread_local const char* firstCall = nullptr;

// Runs inside malloc and free, so it must not allocate, lock or call anything that is counted
// here: that would recurse.
void count (const char* name) noexcept
{
    if (! armed)
        return;

    // Later calls leave the name alone, so a failing test can report what came first.
    if (firstCall == nullptr)
        firstCall = name;

    ++calls;
}

void countAllocation (const char* name) noexcept
{
    if (! armed)
        return;

    // An allocation goes into both totals: one malloc followed by one free adds 2 to calls and 1
    // to allocations.
    count (name);
    ++allocations;
}

/** The next definition of a libc function after ours, looked up once. The
    cache is atomic since two threads may make their first call at once. */
template <typename Function>
Function* next (std::atomic<void*>& cached, const char* name) noexcept
{
    // Relaxed order is enough, since the address is the only thing shared. Two threads that both
    // find null look up the same function and store the same value.
    void* function = cached.load (std::memory_order_relaxed);
    if (function == nullptr)
    {
        // RTLD_NEXT starts the search after the object that holds this code. A default lookup
        // could find our own definition, which would then call itself without end.
        function = dlsym (RTLD_NEXT, name);
        cached.store (function, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function*> (function);
}

/** Defines a libc function that counts its call under its own name and
    forwards it to the next definition. */
#define TOLVIN_COUNTED(result, name, parameters, arguments, exceptions)                                                \
    result name parameters exceptions                                                                                  \
    {                                                                                                                  \
        count (#name);                                                                                                 \
        static std::atomic<void*> real { nullptr };                                                                    \
        return next<decltype (::name)> (real, #name) arguments;                                                        \
    }

// The forwarding half alone, for variadic functions that must fetch their arguments first. It does
// not count, so the function calls count() itself. The macro expands to two statements, the second
// a return, and therefore has to come last in the body.
#define TOLVIN_FORWARD(name, ...)                                                                                      \
    static std::atomic<void*> real { nullptr };                                                                        \
    return next<decltype (::name)> (real, #name) (__VA_ARGS__)

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers own the heap: memory taken past them is freed through
// them by code that mixes operator new with free, and the reverse.
constexpr bool sanitizersOwnTheHeap = true;
#else
constexpr bool sanitizersOwnTheHeap = false;
#endif

// Takes the memory without counting it, as allocate() has already done that. It must use the same
// heap as deallocate(), so both test sanitizersOwnTheHeap.
void* takeMemory (std::size_t size, std::size_t alignment) noexcept
{
    // malloc already aligns for max_align_t, so only stricter alignments need the other path. The
    // operators without an alignment pass 0 and get plain malloc.
    const bool aligned = alignment > alignof (std::max_align_t);

    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128.
    if constexpr (sanitizersOwnTheHeap)
        return aligned ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                       : std::malloc (size);
    else
        return aligned ? __libc_memalign (alignment, size) : __libc_malloc (size);
}

// The common body of all the operator new forms below. Array forms count as "operator new" too,
// and a request counts even if it then fails.
void* allocate (std::size_t size, std::size_t alignment, bool throwing)
{
    countAllocation ("operator new");

    // operator new must give a non-null pointer even for no bytes, while malloc may answer 0 with
    // null, which would look like a failure here.
    size = size == 0 ? 1 : size;
    void* memory = takeMemory (size, alignment);

    // The nothrow forms are noexcept and have to return the null instead. On an armed thread this
    // throw is counted as well.
    if (memory == nullptr && throwing)
        throw std::bad_alloc();

    return memory;
}

// The common body of all the operator delete forms. It adds to calls but not to allocations, and
// deleting null counts too. Aligned memory needs no separate path, because free accepts blocks
// from memalign and aligned_alloc.
void deallocate (void* memory) noexcept
{
    count ("operator delete");

    if constexpr (sanitizersOwnTheHeap)
        std::free (memory);
    else
        __libc_free (memory);
}

/** The next vfprintf, so that a formatted print counts once under its own name. */
int printFormatted (FILE* file, const char* format, va_list arguments)
{
    // fprintf and printf both come through here. Calling the vfprintf defined below instead would
    // add a second count to theirs.
    static std::atomic<void*> real { nullptr };
    return next<decltype (::vfprintf)> (real, "vfprintf") (file, format, arguments);
}

// The mask removes the private and clock flags, so FUTEX_WAIT_PRIVATE is recognised as FUTEX_WAIT.
// Only operations that can put the thread to sleep are listed; a wake is not.
bool isFutexWait (int operation) noexcept
{
    switch (operation & FUTEX_CMD_MASK)
    {
        case FUTEX_WAIT:
        case FUTEX_WAIT_BITSET:
        case FUTEX_LOCK_PI:
        case FUTEX_LOCK_PI2:
        case FUTEX_WAIT_REQUEUE_PI: return true;
        default: return false;
    }
}
} // namespace

namespace tolvin::test
{
// The initialisers save the thread's state before the body changes it, so a counter made inside
// another can put that state back.
ScopedRealtimeCallCounter::ScopedRealtimeCallCounter() noexcept
    : callsBefore (calls), allocationsBefore (allocations), firstCallBefore (firstCall), wasArmed (armed)
{
    // Cleared so that getFirstCall() reports a call from this scope and not one made before it.
    firstCall = nullptr;
    armed = true;
}

// An inner counter leaves the thread armed for the outer one. The outer's first call comes back if
// it had one; otherwise the inner's stays, since the inner's calls count for the outer as well: 2
// of its own and 3 inside make 5.
ScopedRealtimeCallCounter::~ScopedRealtimeCallCounter()
{
    armed = wasArmed;
    if (firstCallBefore != nullptr)
        firstCall = firstCallBefore;
}

std::size_t ScopedRealtimeCallCounter::getCount() const noexcept
{
    // Includes the allocations. The totals are thread-local, so the getters must be called on the
    // thread that created the counter.
    return calls - callsBefore;
}

std::size_t ScopedRealtimeCallCounter::getAllocationCount() const noexcept
{
    return allocations - allocationsBefore;
}

std::string_view ScopedRealtimeCallCounter::getFirstCall() const noexcept
{
    // A string_view must not be built from a null character pointer, so no call gives an empty
    // view. Otherwise the view refers to a literal and may outlive the counter.
    return firstCall == nullptr ? std::string_view() : std::string_view (firstCall);
}
} // namespace tolvin::test

// The malloc family; under the sanitizers only operator new and delete count allocations.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
extern "C"
{
    // Goes straight to glibc's entry point and not through next(): dlsym may allocate, which would
    // come back here before the lookup had finished.
    void* malloc (std::size_t size) noexcept
    {
        countAllocation ("malloc");
        return __libc_malloc (size);
    }
    void* calloc (std::size_t countOfItems, std::size_t size) noexcept
    {
        countAllocation ("calloc");
        return __libc_calloc (countOfItems, size);
    }
    void* realloc (void* memory, std::size_t size) noexcept
    {
        // Counts as one allocation whatever it does, be it growing in place, moving or shrinking
        // the block.
        countAllocation ("realloc");
        return __libc_realloc (memory, size);
    }
    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation ("memalign");
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation ("aligned_alloc");
        // Shares memalign's entry point but is counted under its own name.
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** memory, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation ("posix_memalign");
        *memory = __libc_memalign (alignment, size);
        // Failure is told by the return value here, unlike in the rest of the family, where a null
        // pointer tells it.
        return *memory == nullptr ? ENOMEM : 0;
    }
    void* valloc (std::size_t size) noexcept
    {
        countAllocation ("valloc");
        return __libc_valloc (size);
    }
    void* pvalloc (std::size_t size) noexcept
    {
        countAllocation ("pvalloc");
        return __libc_pvalloc (size);
    }
    void free (void* memory) noexcept
    {
        // Not an allocation, so only calls grows. Freeing null counts as well.
        count ("free");
        __libc_free (memory);
    }
}
#endif

// Locks, waits, file and socket access, mappings, sleeps, yields, polls,
// threads and standard I/O, forwarded to the next definition.
extern "C"
{
    // The last macro argument must match glibc's own declaration. It is left empty for functions
    // such as pthread_cond_wait that are cancellation points, because cancelling a thread unwinds
    // through them. The try forms count although they do not wait.
    TOLVIN_COUNTED (int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex), noexcept)
    TOLVIN_COUNTED (int, pthread_mutex_trylock, (pthread_mutex_t * mutex), (mutex), noexcept)
    TOLVIN_COUNTED (int, pthread_mutex_timedlock, (pthread_mutex_t * mutex, const timespec* limit), (mutex, limit),
                    noexcept)
    TOLVIN_COUNTED (int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock), noexcept)
    TOLVIN_COUNTED (int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock), noexcept)
    TOLVIN_COUNTED (int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * lock), (lock), noexcept)
    TOLVIN_COUNTED (int, pthread_rwlock_trywrlock, (pthread_rwlock_t * lock), (lock), noexcept)
    TOLVIN_COUNTED (int, pthread_cond_wait, (pthread_cond_t * condition, pthread_mutex_t* mutex), (condition, mutex), )
    TOLVIN_COUNTED (int, pthread_cond_timedwait,
                    (pthread_cond_t * condition, pthread_mutex_t* mutex, const timespec* limit),
                    (condition, mutex, limit), )
    TOLVIN_COUNTED (int, pthread_cond_clockwait,
                    (pthread_cond_t * condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* limit),
                    (condition, mutex, clock, limit), )
    TOLVIN_COUNTED (int, sem_wait, (sem_t * semaphore), (semaphore), )
    TOLVIN_COUNTED (int, sem_timedwait, (sem_t * semaphore, const timespec* limit), (semaphore, limit), )
    long syscall (long number, ...) noexcept
    {
        va_list list;
        va_start (list, number);
        // The number of arguments depends on the system call and is not known here, so the maximum
        // of six is fetched and passed on. The kernel ignores those that a call does not use.
        long arguments[6];
        for (auto& argument : arguments)
            argument = va_arg (list, long);
        va_end (list);

        // The standard library's atomic waits can reach the kernel this way without any pthread
        // function. Other system calls made through here are forwarded uncounted. The futex
        // operation is the second argument after the number, hence index 1.
        if (number == SYS_futex && isFutexWait (static_cast<int> (arguments[1])))
            count ("futex wait");

        TOLVIN_FORWARD (syscall, number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                        arguments[5]);
    }
    TOLVIN_COUNTED (ssize_t, read, (int file, void* buffer, std::size_t size), (file, buffer, size), )
    TOLVIN_COUNTED (ssize_t, write, (int file, const void* buffer, std::size_t size), (file, buffer, size), )
    int open (const char* path, int flags, ...)
    {
        count ("open");
        va_list list;
        va_start (list, flags);
        // Callers pass a mode only with flags that can create a file, so it is fetched only then.
        // Otherwise zero is forwarded, which open ignores.
        const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (list, mode_t) : mode_t {};
        va_end (list);
        TOLVIN_FORWARD (open, path, flags, mode);
    }
    // The same function in glibc on a 64-bit system, under its large-file name.
    int open64 (const char* path, int flags, ...) __attribute__ ((alias ("open")));
    TOLVIN_COUNTED (int, fsync, (int file), (file), )
    TOLVIN_COUNTED (int, fdatasync, (int file), (file), )
    TOLVIN_COUNTED (int, nanosleep, (const timespec* duration, timespec* remaining), (duration, remaining), )
    TOLVIN_COUNTED (int, clock_nanosleep, (clockid_t clock, int flags, const timespec* duration, timespec* remaining),
                    (clock, flags, duration, remaining), )
    TOLVIN_COUNTED (int, usleep, (useconds_t microseconds), (microseconds), )
    TOLVIN_COUNTED (unsigned int, sleep, (unsigned int seconds), (seconds), )
    TOLVIN_COUNTED (int, poll, (pollfd * files, nfds_t numFiles, int timeout), (files, numFiles, timeout), )
    TOLVIN_COUNTED (int, ppoll, (pollfd * files, nfds_t numFiles, const timespec* timeout, const sigset_t* signals),
                    (files, numFiles, timeout, signals), )
    TOLVIN_COUNTED (int, select, (int numFiles, fd_set* readable, fd_set* writable, fd_set* failed, timeval* timeout),
                    (numFiles, readable, writable, failed, timeout), )
    TOLVIN_COUNTED (int, epoll_wait, (int file, epoll_event* events, int maxEvents, int timeout),
                    (file, events, maxEvents, timeout), )

    int openat (int folder, const char* path, int flags, ...)
    {
        count ("openat");
        va_list list;
        va_start (list, flags);
        // The mode is optional here just as in open.
        const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (list, mode_t) : mode_t {};
        va_end (list);
        TOLVIN_FORWARD (openat, folder, path, flags, mode);
    }
    // An alias is a second name for the same body, so a call to openat64 is counted and reported
    // as "openat".
    int openat64 (int folder, const char* path, int flags, ...) __attribute__ ((alias ("openat")));
    TOLVIN_COUNTED (int, creat, (const char* path, mode_t mode), (path, mode), )
    int creat64 (const char* path, mode_t mode) __attribute__ ((alias ("creat")));
    // The 64-bit name below can share this body only because off_t and off64_t have the same size
    // on a 64-bit system.
    TOLVIN_COUNTED (ssize_t, pread, (int file, void* buffer, std::size_t size, off_t offset),
                    (file, buffer, size, offset), )
    ssize_t pread64 (int file, void* buffer, std::size_t size, off64_t offset) __attribute__ ((alias ("pread")));
    TOLVIN_COUNTED (ssize_t, pwrite, (int file, const void* buffer, std::size_t size, off_t offset),
                    (file, buffer, size, offset), )
    ssize_t pwrite64 (int file, const void* buffer, std::size_t size, off64_t offset)
        __attribute__ ((alias ("pwrite")));
    TOLVIN_COUNTED (ssize_t, readv, (int file, const iovec* parts, int numParts), (file, parts, numParts), )
    TOLVIN_COUNTED (ssize_t, writev, (int file, const iovec* parts, int numParts), (file, parts, numParts), )

    // Sockets.
    TOLVIN_COUNTED (ssize_t, send, (int socket, const void* buffer, std::size_t size, int flags),
                    (socket, buffer, size, flags), )
    TOLVIN_COUNTED (ssize_t, sendto,
                    (int socket, const void* buffer, std::size_t size, int flags, const sockaddr* to, socklen_t toSize),
                    (socket, buffer, size, flags, to, toSize), )
    TOLVIN_COUNTED (ssize_t, sendmsg, (int socket, const msghdr* message, int flags), (socket, message, flags), )
    TOLVIN_COUNTED (ssize_t, recv, (int socket, void* buffer, std::size_t size, int flags),
                    (socket, buffer, size, flags), )
    TOLVIN_COUNTED (ssize_t, recvfrom,
                    (int socket, void* buffer, std::size_t size, int flags, sockaddr* from, socklen_t* fromSize),
                    (socket, buffer, size, flags, from, fromSize), )
    TOLVIN_COUNTED (ssize_t, recvmsg, (int socket, msghdr* message, int flags), (socket, message, flags), )

    // Mappings: what an allocator does behind malloc's back. The sanitizers'
    // runtimes call them while they start, before instrumented code may run.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    TOLVIN_COUNTED (void*, mmap, (void* address, std::size_t size, int protection, int flags, int file, off_t offset),
                    (address, size, protection, flags, file, offset), noexcept)
    void* mmap64 (void* address, std::size_t size, int protection, int flags, int file, off64_t offset) noexcept
        __attribute__ ((alias ("mmap")));
    TOLVIN_COUNTED (int, munmap, (void* address, std::size_t size), (address, size), noexcept)
    void* mremap (void* address, std::size_t oldSize, std::size_t newSize, int flags, ...) noexcept
    {
        count ("mremap");
        va_list list;
        va_start (list, flags);
        // The new address is an optional argument that goes with MREMAP_FIXED; without that flag
        // null is passed on in its place.
        void* const newAddress = (flags & MREMAP_FIXED) != 0 ? va_arg (list, void*) : nullptr;
        va_end (list);
        TOLVIN_FORWARD (mremap, address, oldSize, newSize, flags, newAddress);
    }
#endif

    // Yields, spins and threads.
    TOLVIN_COUNTED (int, sched_yield, (), (), noexcept)
    TOLVIN_COUNTED (int, pthread_spin_lock, (pthread_spinlock_t * lock), (lock), noexcept)
    TOLVIN_COUNTED (int, pthread_create,
                    (pthread_t * thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument),
                    (thread, attributes, start, argument), noexcept)
    TOLVIN_COUNTED (int, pthread_join, (pthread_t thread, void** result), (thread, result), )

    // Standard I/O, whose buffered writes reach write only now and then.
    TOLVIN_COUNTED (FILE*, fopen, (const char* path, const char* mode), (path, mode), )
    FILE* fopen64 (const char* path, const char* mode) __attribute__ ((alias ("fopen")));
    // Counted at the call itself, even if the text only lands in the stream's buffer and no write
    // follows.
    TOLVIN_COUNTED (std::size_t, fwrite, (const void* items, std::size_t size, std::size_t numItems, FILE* file),
                    (items, size, numItems, file), )
    TOLVIN_COUNTED (int, fputs, (const char* text, FILE* file), (text, file), )
    TOLVIN_COUNTED (int, puts, (const char* text), (text), )
    TOLVIN_COUNTED (int, vfprintf, (FILE * file, const char* format, va_list arguments), (file, format, arguments), )
    int fprintf (FILE* file, const char* format, ...)
    {
        count ("fprintf");
        va_list list;
        va_start (list, format);
        // The variable arguments cannot be handed on as they are, so the va_list form does the
        // printing. It goes past our vfprintf, and the call counts once, as "fprintf".
        const int written = printFormatted (file, format, list);
        va_end (list);
        return written;
    }
    int printf (const char* format, ...)
    {
        count ("printf");
        va_list list;
        va_start (list, format);
        // The same route as fprintf, with stdout as the file.
        const int written = printFormatted (stdout, format, list);
        va_end (list);
        return written;
    }
}

// A throw counts from the allocation of its exception on, under the throw's
// name: that allocation comes first, and is the throw's own. Under the
// sanitizers, whose malloc is not counted, the throw counts all the same.
namespace __cxxabiv1
{
extern "C"
{
    void* __cxa_allocate_exception (std::size_t size) noexcept
    {
        // One throw adds at least 2 to calls, here and in __cxa_throw, and 1 to allocations.
        // Building the exception object, such as its message string, may add more.
        countAllocation ("__cxa_throw");
        const bool wasArmed = armed;
        // The real function takes its memory from malloc, which would count the same allocation
        // again and under another name. The pause also covers the first dlsym lookup, and the old
        // state returns afterwards, so an unarmed thread stays unarmed.
        armed = false;
        static std::atomic<void*> real { nullptr };
        void* const exception = next<decltype (__cxa_allocate_exception)> (real, "__cxa_allocate_exception") (size);
        armed = wasArmed;
        return exception;
    }

    void __cxa_throw (void* exception, std::type_info* type, void (*destroy) (void*))
    {
        count ("__cxa_throw");
        static std::atomic<void*> real { nullptr };
        // The thread stays armed here, so calls made by unwinding and by the destructors it runs
        // are counted too.
        next<decltype (__cxa_throw)> (real, "__cxa_throw") (exception, type, destroy);
        // The real function never returns, and this one is declared not to either; the compiler
        // cannot see that through the looked-up pointer.
        __builtin_unreachable();
    }
}
} // namespace __cxxabiv1
// These replace the global operators for the whole program. The forms differ only in the alignment
// and in whether failure throws, which they pass to allocate().
void* operator new (std::size_t size)
{
    return allocate (size, 0, true);
}
void* operator new[] (std::size_t size)
{
    return allocate (size, 0, true);
}
// With false, a failed request returns null, as nothrow callers expect.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, 0, false);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, 0, false);
}
// Used for types aligned more strictly than plain operator new guarantees; the value decides the
// path in takeMemory().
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

// Every delete form must end in deallocate(), so that memory goes back to the heap allocate() took
// it from.
void operator delete (void* memory) noexcept
{
    deallocate (memory);
}
void operator delete[] (void* memory) noexcept
{
    deallocate (memory);
}
// The size is only a hint for allocators that can use it; free finds it by itself.
void operator delete (void* memory, std::size_t) noexcept
{
    deallocate (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    deallocate (memory);
}
// Called when a constructor throws after a nothrow new, to give the memory back.
void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    deallocate (memory);
}
void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    deallocate (memory);
}
// The alignment can be dropped, since free needs only the pointer.
void operator delete (void* memory, std::align_val_t) noexcept
{
    deallocate (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    deallocate (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    deallocate (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    deallocate (memory);
}
// The aligned partner of the nothrow delete, again for a constructor that throws.
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    deallocate (memory);
}
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    deallocate (memory);
}
