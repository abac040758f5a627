#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
/** Hides the pointer from the optimiser, which may otherwise drop an
    allocation that is freed unused. */
template <typename Pointer>
Pointer kept (Pointer pointer)
{
    asm volatile("" : "+r"(pointer) : : "memory");
    return pointer;
}

struct RealtimeCallCase
{
    const char* name;
    std::function<void()> call;
    std::string_view expectedFirstCall;
    bool mallocFamily = false;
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
          const std::shared_lock lock (mutex);
      },
      "pthread_rwlock_rdlock" },
    { "conditionWait",
      []
      {
          static std::mutex mutex;
          static std::condition_variable condition;
          static std::unique_lock lock (mutex, std::defer_lock);
          lock.lock();
          const tolvin::test::ScopedRealtimeCallCounter counter;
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
          sem_init (&semaphore, 0, 1);
          sem_wait (&semaphore);
          sem_destroy (&semaphore);
      },
      "sem_wait" },
    { "openAndRead",
      []
      {
          const int file = ::open ("/dev/zero", O_RDONLY);
          char byte = 1;
          EXPECT_EQ (::read (file, &byte, 1), 1);
          ::close (file);
      },
      "open" },
    { "writeAndSync",
      []
      {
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
          pollfd none {};
          ::poll (&none, 0, 0);
      },
      "poll" },
};

class RealtimeCallCounterTest : public testing::TestWithParam<RealtimeCallCase>
{
};

TEST_P (RealtimeCallCounterTest, CountsTheCallAndNamesTheFirst)
{
    if (GetParam().mallocFamily && ! tolvin::test::ScopedRealtimeCallCounter::countsMallocFamily)
        GTEST_SKIP() << "the sanitizer's allocator is not counted";

    const tolvin::test::ScopedRealtimeCallCounter counter;
    GetParam().call();

    EXPECT_GE (counter.getCount(), 1u);
    EXPECT_EQ (counter.getFirstCall(), GetParam().expectedFirstCall);
}

INSTANTIATE_TEST_SUITE_P (Calls, RealtimeCallCounterTest, testing::ValuesIn (realtimeCallCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RealtimeCallCounter, CountsNothingForPlainWorkOrOtherThreads)
{
    std::atomic<bool> go { false };
    std::atomic<bool> done { false };
    std::unique_ptr<int> fromElsewhere;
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
        volatile int sum = 0;
        for (int i = 0; i < 100; ++i)
            sum = sum + i;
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
    const auto allocationsOf = [] (auto&& allocateAndFree)
    {
        const tolvin::test::ScopedRealtimeCallCounter counter;
        allocateAndFree();
        return counter.getAllocationCount();
    };

    EXPECT_EQ (allocationsOf ([] { delete kept (new int (1)); }), 1u);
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
        EXPECT_EQ (inner.getCount(), 2u);
    }
    EXPECT_EQ (outer.getFirstCall(), "pthread_mutex_lock");
    EXPECT_EQ (outer.getCount(), 3u);
}
} // namespace
