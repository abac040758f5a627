/*
 * Tests the counter that records calls unfit for real-time code, such as allocations, locks, waits
 * and file access. A table pairs small snippets with the name the counter should report first, and
 * one parameterised test runs them. Where a snippet makes several counted calls, nested counters
 * check the later ones, since a counter keeps the name of its first call only. The remaining tests
 * cover other threads, single counting of allocations, simultaneous first calls and nesting.
 */
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
/** Hides the pointer from the optimiser, which may otherwise drop an
    allocation that is freed unused. */
template <typename Pointer>
Pointer kept (Pointer pointer)
{
    // The empty assembly claims to read and change the pointer and to touch memory, so the
    // compiler can no longer prove the allocation unused or know what the pointer refers to.
    asm volatile("" : "+r"(pointer) : : "memory");
    return pointer;
}

/** Runs a later step of a case under a counter of its own and checks that it names the step's call. */
template <typename Step>
void expectFirstCall (Step&& step, std::string_view expectedCall)
{
    // The surrounding counter has already fixed its first name, for example "open", so a fresh one
    // is needed to see the name of this step.
    const tolvin::test::ScopedRealtimeCallCounter counter;
    step();
    EXPECT_EQ (counter.getFirstCall(), expectedCall);
}

/** A connected pair of local sockets, closed at the end. */
struct SocketPair
{
    // Datagram sockets keep message boundaries, so a receive takes exactly one earlier send.
    // Creating the pair is not reported as a call: the case that uses it expects "send" first.
    SocketPair() { EXPECT_EQ (::socketpair (AF_UNIX, SOCK_DGRAM, 0, ends), 0); }
    ~SocketPair()
    {
        ::close (ends[0]);
        ::close (ends[1]);
    }
    int ends[2] {};
};

/** /dev/null opened for writing through standard I/O when the program starts, outside any counter. */
FILE* const nullStream = std::fopen ("/dev/null", "w");

struct RealtimeCallCase
{
    const char* name;
    std::function<void()> call;
    // The name for the snippet as a whole; when it makes several counted calls, this is the
    // earliest.
    std::string_view expectedFirstCall;
    // Marks cases that are skipped when the counter does not see malloc and its relatives.
    bool mallocFamily = false;
    // Marks cases that are skipped when the counter does not see memory mappings.
    bool mapping = false;
};

// Every call is made through the route code under test would take
// (std::mutex, std::this_thread …), so that a forwarder that the standard
// library bypasses shows up here.
const RealtimeCallCase realtimeCallCases[] {
    { "new", [] { delete kept (new int (1)); }, "operator new" },
    { "malloc", [] { std::free (kept (std::malloc (16))); }, "malloc", true },
    { "calloc", [] { std::free (kept (std::calloc (4, 4))); }, "calloc", true },
    { "realloc", [] { std::free (kept (std::realloc (kept<void*> (nullptr), 16))); }, "realloc", true },
    { "alignedAlloc", [] { std::free (kept (std::aligned_alloc (64, 64))); }, "aligned_alloc", true },
    { "mutex",
      []
      {
          static std::mutex mutex;
          const std::scoped_lock lock (mutex);
      },
      "pthread_mutex_lock" },
    { "sharedMutex",
      []
      {
          static std::shared_mutex mutex;
          // A shared lock takes the reader side, hence the read lock in the expected name.
          const std::shared_lock lock (mutex);
      },
      "pthread_rwlock_rdlock" },
    { "conditionWait",
      []
      {
          static std::mutex mutex;
          static std::condition_variable condition;
          // Deferred, so creating the static does not lock. The explicit lock below is then the
          // first call on every run of the snippet.
          static std::unique_lock lock (mutex, std::defer_lock);
          lock.lock();
          // Started after the lock is taken, so the inner counter names the wait, while the outer
          // one keeps "pthread_mutex_lock".
          const tolvin::test::ScopedRealtimeCallCounter counter;
          // Nobody notifies, so the wait normally ends by its time-out of one microsecond. Its
          // result does not matter, only the function it reaches.
          condition.wait_for (lock, std::chrono::microseconds (1));
          lock.unlock();
          EXPECT_EQ (counter.getFirstCall(), "pthread_cond_clockwait");
      },
      "pthread_mutex_lock" },
    { "futexWait",
      []
      {
          // The word differs from the expected value, so the wait returns at once.
          int word = 0;
          ::syscall (SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
      },
      "futex wait" },
    { "semaphore",
      []
      {
          sem_t semaphore;
          // Starts at 1, so the wait below takes the one unit and returns without blocking.
          sem_init (&semaphore, 0, 1);
          sem_wait (&semaphore);
          sem_destroy (&semaphore);
      },
      "sem_wait" },
    { "openAndRead",
      []
      {
          // This device has no end, so the read gets its one byte; an empty file would give 0.
          const int file = ::open ("/dev/zero", O_RDONLY);
          char byte = 1;
          EXPECT_EQ (::read (file, &byte, 1), 1);
          ::close (file);
      },
      "open" },
    { "writeAndSync",
      []
      {
          // One byte fits in the pipe's buffer, so the write returns without a reader. The pipe
          // call goes unnamed, as "write" is expected first.
          int pipeEnds[2];
          ASSERT_EQ (::pipe (pipeEnds), 0);
          const char byte = 1;
          EXPECT_EQ (::write (pipeEnds[1], &byte, 1), 1);
          ::fsync (pipeEnds[1]);
          ::close (pipeEnds[0]);
          ::close (pipeEnds[1]);
      },
      "write" },
    { "sleep", [] { std::this_thread::sleep_for (std::chrono::microseconds (1)); }, "nanosleep" },
    { "poll",
      []
      {
          // No descriptors and a time-out of 0: the call returns at once.
          pollfd none {};
          ::poll (&none, 0, 0);
      },
      "poll" },
    { "epollWait",
      []
      {
          const int file = ::epoll_create1 (0);
          epoll_event event {};
          // Nothing is registered and the time-out is 0, so this returns immediately.
          expectFirstCall ([&] { ::epoll_wait (file, &event, 1, 0); }, "epoll_wait");
          ::close (file);
      },
      "epoll_wait" },
    { "openat", [] { ::close (::openat (AT_FDCWD, "/dev/null", O_RDONLY)); }, "openat" },
    { "creat", [] { ::close (::creat ("/dev/null", 0600)); }, "creat" },
    { "preadAndPwrite",
      []
      {
          // Opening is itself counted and gives the case its name, so the two transfers below get
          // counters of their own.
          const int zero = ::open ("/dev/zero", O_RDONLY), null = ::open ("/dev/null", O_WRONLY);
          char byte = 1;
          expectFirstCall ([&] { EXPECT_EQ (::pread (zero, &byte, 1, 0), 1); }, "pread");
          expectFirstCall ([&] { EXPECT_EQ (::pwrite (null, &byte, 1, 0), 1); }, "pwrite");
          ::close (zero);
          ::close (null);
      },
      "open" },
    { "readvAndWritev",
      []
      {
          const int zero = ::open ("/dev/zero", O_RDONLY), null = ::open ("/dev/null", O_WRONLY);
          char byte = 1;
          // One part of one byte is enough to reach the vectored calls.
          iovec part { &byte, 1 };
          expectFirstCall ([&] { EXPECT_EQ (::readv (zero, &part, 1), 1); }, "readv");
          expectFirstCall ([&] { EXPECT_EQ (::writev (null, &part, 1), 1); }, "writev");
          ::close (zero);
          ::close (null);
      },
      "open" },
    { "sendAndReceive",
      []
      {
          const SocketPair sockets;
          char byte = 1;
          // Sends and receives must alternate in this order: a receive without a datagram waiting
          // would block the test.
          expectFirstCall ([&] { EXPECT_EQ (::send (sockets.ends[0], &byte, 1, 0), 1); }, "send");
          expectFirstCall ([&] { EXPECT_EQ (::recv (sockets.ends[1], &byte, 1, 0), 1); }, "recv");
          // The sockets are connected, so no address is needed; the call is repeated in this form
          // because it is reported under its own name.
          expectFirstCall ([&] { EXPECT_EQ (::sendto (sockets.ends[0], &byte, 1, 0, nullptr, 0), 1); }, "sendto");
          expectFirstCall ([&] { EXPECT_EQ (::recvfrom (sockets.ends[1], &byte, 1, 0, nullptr, nullptr), 1); },
                           "recvfrom");
          iovec part { &byte, 1 };
          msghdr message {};
          message.msg_iov = &part;
          message.msg_iovlen = 1;
          expectFirstCall ([&] { EXPECT_EQ (::sendmsg (sockets.ends[0], &message, 0), 1); }, "sendmsg");
          expectFirstCall ([&] { EXPECT_EQ (::recvmsg (sockets.ends[1], &message, 0), 1); }, "recvmsg");
      },
      "send" },
    { "mappings",
      []
      {
          constexpr std::size_t page = 4096;
          void* mapped = ::mmap (nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          ASSERT_NE (mapped, MAP_FAILED);
          // Grows the mapping from 4096 to 8192 bytes. It may move, so the returned address
          // replaces the old one.
          expectFirstCall ([&] { mapped = ::mremap (mapped, page, 2 * page, MREMAP_MAYMOVE); }, "mremap");
          ASSERT_NE (mapped, MAP_FAILED);
          // Uses the enlarged length; the original one would leave the second page mapped.
          expectFirstCall ([&] { ::munmap (mapped, 2 * page); }, "munmap");
      },
      "mmap", false, true },
    { "yield", [] { std::this_thread::yield(); }, "sched_yield" },
    { "spinLock",
      []
      {
          pthread_spinlock_t lock;
          pthread_spin_init (&lock, PTHREAD_PROCESS_PRIVATE);
          pthread_spin_lock (&lock);
          pthread_spin_unlock (&lock);
          pthread_spin_destroy (&lock);
      },
      "pthread_spin_lock" },
    { "threadStartAndJoin",
      []
      {
          pthread_t thread;
          // The thread returns at once, which leaves only its creation and the join to observe.
          ASSERT_EQ (pthread_create (
                         &thread, nullptr, [] (void*) -> void* { return nullptr; }, nullptr),
                     0);
          expectFirstCall ([&] { pthread_join (thread, nullptr); }, "pthread_join");
      },
      "pthread_create" },
    { "fopen", [] { std::fclose (std::fopen ("/dev/null", "r")); }, "fopen" },
    { "fwrite", [] { std::fwrite (kept ("x"), 1, 1, nullStream); }, "fwrite" },
    { "fputs", [] { std::fputs (kept ("x"), nullStream); }, "fputs" },
    { "fprintf", [] { std::fprintf (nullStream, "%d", 1); }, "fprintf" },
    { "vfprintf",
      []
      {
          // vfprintf needs an argument list object, which only a variadic function can make, hence
          // this small wrapper.
          const auto print = [] (const char* format, ...)
          {
              va_list arguments;
              va_start (arguments, format);
              std::vfprintf (nullStream, format, arguments);
              va_end (arguments);
          };
          print ("%d", 1);
      },
      "vfprintf" },
    // On standard output, with nothing to show.
    { "printf", [] { std::printf ("%s", kept ("")); }, "printf" },
    { "puts", [] { std::puts (kept ("")); }, "puts" },
    { "throw",
      []
      {
          try
          {
              // Caught right here, so the exception never reaches the test framework.
              throw 1;
          }
          catch (int)
          {
          }
      },
      "__cxa_throw" },
};

class RealtimeCallCounterTest : public testing::TestWithParam<RealtimeCallCase>
{
};

TEST_P (RealtimeCallCounterTest, CountsTheCallAndNamesTheFirst)
{
    // Skipping comes before the counter and the snippet, so an uncounted case is not run at all.
    if (GetParam().mallocFamily && ! tolvin::test::ScopedRealtimeCallCounter::countsMallocFamily)
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    if (GetParam().mapping && ! tolvin::test::ScopedRealtimeCallCounter::countsMappings)
        GTEST_SKIP() << "the sanitizers' mappings are not counted";

    const tolvin::test::ScopedRealtimeCallCounter counter;
    GetParam().call();

    // At least one, not exactly one, because several snippets make further counted calls after the
    // first.
    EXPECT_GE (counter.getCount(), 1u);
    EXPECT_EQ (counter.getFirstCall(), GetParam().expectedFirstCall);
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Calls, RealtimeCallCounterTest, testing::ValuesIn (realtimeCallCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RealtimeCallCounter, CountsNothingForPlainWorkOrOtherThreads)
{
    std::atomic<bool> go { false };
    std::atomic<bool> done { false };
    std::unique_ptr<int> fromElsewhere;
    // Started before the counter and joined after it, because creating and joining a thread are
    // counted calls of this thread.
    std::thread other (
        [&]
        {
            while (! go.load())
                ;
            fromElsewhere = std::make_unique<int> (2);
            done.store (true);
        });

    {
        const tolvin::test::ScopedRealtimeCallCounter counter;
        // Volatile keeps the compiler from replacing the loop with its result.
        volatile int sum = 0;
        for (int i = 0; i < 100; ++i)
            sum = sum + i;
        // Lets the other thread allocate while this counter is alive. Both sides spin on atomics,
        // because waiting through a mutex or a condition would be counted here.
        go.store (true);
        while (! done.load())
            ;

        EXPECT_EQ (counter.getCount(), 0u);
        EXPECT_EQ (counter.getFirstCall(), "");
    }
    other.join();
}

TEST (RealtimeCallCounter, AnAllocationCountsOnceWhicheverWayItCameIn)
{
    // Counts allocations only, so the matching release inside the snippet does not raise the
    // result to 2.
    const auto allocationsOf = [] (auto&& allocateAndFree)
    {
        const tolvin::test::ScopedRealtimeCallCounter counter;
        allocateAndFree();
        return counter.getAllocationCount();
    };

    EXPECT_EQ (allocationsOf ([] { delete kept (new int (1)); }), 1u);
    // An alignment of 256 selects the aligned form of operator new, and its memory must go back
    // through the delete that takes the same alignment.
    EXPECT_EQ (allocationsOf (
                   []
                   { ::operator delete (kept (::operator new (64, std::align_val_t (256))), std::align_val_t (256)); }),
               1u);
    if (tolvin::test::ScopedRealtimeCallCounter::countsMallocFamily)
    {
        EXPECT_EQ (allocationsOf ([] { std::free (kept (std::aligned_alloc (64, 64))); }), 1u);
    }
}

// The forwarders look their libc function up on their first call; two threads
// making it at once must not race (ThreadSanitizer halts on a race).
TEST (RealtimeCallCounter, TwoThreadsMayMakeTheFirstCallOfAForwardedFunctionAtOnce)
{
    const auto firstCall = []
    {
        // An invalid descriptor fails at once without touching a file. None of the snippets above
        // calls this function, so these threads can be the first to do so. The result and errno
        // must come through the forwarder unchanged.
        EXPECT_EQ (fdatasync (-1), -1);
        EXPECT_EQ (errno, EBADF);
    };
    std::thread one (firstCall);
    std::thread other (firstCall);
    one.join();
    other.join();
}

#if defined(__SANITIZE_ADDRESS__)
// The counter's operator new leaves the storage to the sanitizer's allocator,
// or a use after delete would go unseen in every test executable.
TEST (RealtimeCallCounterDeathTest, AddressSanitizerSeesAUseAfterDelete)
{
    // The death test runs in a child process, which the sanitizer is expected to end. Using the
    // freed value as the exit status forces the read to happen.
    EXPECT_DEATH (
        {
            auto* value = kept (new int (1));
            delete value;
            std::exit (*kept (value));
        },
        "heap-use-after-free");
}
#endif

TEST (RealtimeCallCounter, AnInnerCounterNamesItsOwnFirstCallAndTheOuterKeepsCounting)
{
    std::mutex mutex;
    const tolvin::test::ScopedRealtimeCallCounter outer;
    mutex.lock();
    mutex.unlock();
    {
        const tolvin::test::ScopedRealtimeCallCounter inner;
        delete kept (new int (1));
        EXPECT_EQ (inner.getFirstCall(), "operator new");
        // The new and the delete both count here, although they make up just one allocation.
        EXPECT_EQ (inner.getCount(), 2u);
    }
    EXPECT_EQ (outer.getFirstCall(), "pthread_mutex_lock");
    // One for the mutex lock and two from the inner scope; the unlock is not counted.
    EXPECT_EQ (outer.getCount(), 3u);
}
} // namespace
