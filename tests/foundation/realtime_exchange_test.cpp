/*
 * Publishes Generation objects through an exchange and checks when a read gets the current one,
 * when it misses, and when a replaced one is destroyed. The first three tests open reads and
 * exchange objects on a single thread, using nested scopes to fix what overlaps, so their outcomes
 * do not depend on timing. The last test runs a real reader thread against 2000 exchanges. A
 * replaced object stays retired while a read is under way and goes in an exchange or
 * collectRetired call made once that read has ended.
 */
#include "foundation/realtime_exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using tolvin::RealtimeExchange;

/** Knows whether it is still alive and which thread destroyed it. */
struct Generation
{
    static constexpr std::uint32_t aliveMark = 0x600d600d;

    explicit Generation (int v, std::vector<std::thread::id>* destroyers = nullptr)
        : value (v), destroyedOn (destroyers)
    {
    }
    ~Generation()
    {
        mark = 0;
        // The push takes no lock, so a test that passes a vector must keep all destructions on one
        // thread.
        if (destroyedOn != nullptr)
            destroyedOn->push_back (std::this_thread::get_id());
    }

    const int value;
    std::atomic<std::uint32_t> mark { aliveMark };
    std::vector<std::thread::id>* destroyedOn;
};

constexpr auto nothingBeforeDestroy = [] (Generation&) {};

TEST (RealtimeExchange, AReadGetsTheCurrentObjectAndAHeldLockMakesItMissAndCount)
{
    RealtimeExchange<Generation> exchange;
    {
        const RealtimeExchange<Generation>::ScopedRead read (exchange);
        EXPECT_FALSE (read.missed());
        EXPECT_EQ (read.get(), nullptr) << "nothing current yet";
    }

    exchange.exchange (std::make_unique<Generation> (1), nothingBeforeDestroy);
    {
        const RealtimeExchange<Generation>::ScopedRead read (exchange);
        ASSERT_NE (read.get(), nullptr);
        EXPECT_EQ (read.get()->value, 1);
    }

    // Holding the lock by hand stands in for an exchange under way elsewhere. The read has to give
    // up at once: this same thread holds the lock, so waiting for it would never end.
    exchange.getLock().take();
    {
        const RealtimeExchange<Generation>::ScopedRead read (exchange);
        EXPECT_TRUE (read.missed());
        EXPECT_EQ (read.get(), nullptr);
    }
    exchange.getLock().release();
    // Only the read under the lock counts. The very first read also returned null, but because
    // nothing was current, which is not a miss.
    EXPECT_EQ (exchange.getMissedReads(), 1u);
}

TEST (RealtimeExchange, TheReplacedObjectLivesUntilTheReadThatHadItEnds)
{
    // Declared before the exchange so that it outlives it: an object still owned by the exchange
    // at the end of the test writes here from its destructor.
    std::vector<std::thread::id> destroyers;
    RealtimeExchange<Generation> exchange;
    exchange.exchange (std::make_unique<Generation> (1, &destroyers), nothingBeforeDestroy);

    int handedToBeforeDestroy = 0;
    const auto count = [&] (Generation& retired)
    {
        EXPECT_EQ (retired.mark.load(), Generation::aliveMark) << "handed over before it goes";
        ++handedToBeforeDestroy;
    };
    {
        const RealtimeExchange<Generation>::ScopedRead read (exchange);
        // This exchange returns while a read on the same thread is open, so it cannot be waiting
        // for reads. Object 1 becomes retired and object 2 current.
        exchange.exchange (std::make_unique<Generation> (2, &destroyers), count);
        EXPECT_EQ (read.get()->mark.load(), Generation::aliveMark) << "the read still uses the first one";
        EXPECT_EQ (exchange.getNumRetired(), 1u);
        exchange.collectRetired (count);
        EXPECT_TRUE (destroyers.empty());
    }

    exchange.collectRetired (count);
    EXPECT_EQ (destroyers.size(), 1u);
    EXPECT_EQ (handedToBeforeDestroy, 1);
    EXPECT_EQ (exchange.getNumRetired(), 0u);

    // With no read under way the replaced object goes at once.
    exchange.exchange (std::make_unique<Generation> (3, &destroyers), count);
    // Object 1 went in collectRetired above and object 2 inside this exchange, which makes two.
    EXPECT_EQ (destroyers.size(), 2u);
    EXPECT_EQ (exchange.getCurrent()->value, 3);
}

TEST (RealtimeExchange, WorkBetweenReadsWaitsForNoReadAndMakesNewReadsMiss)
{
    RealtimeExchange<Generation> exchange;
    exchange.exchange (std::make_unique<Generation> (7), nothingBeforeDestroy);

    {
        const RealtimeExchange<Generation>::ScopedRead read (exchange);
        EXPECT_FALSE (exchange.runBetweenReads ([] (Generation*) { FAIL() << "a read is under way"; }));
    }

    bool ran = false;
    // A read opened inside the callback misses, so no new read can reach the object while the
    // callback works on it.
    EXPECT_TRUE (exchange.runBetweenReads (
        [&] (Generation* current)
        {
            ran = current != nullptr && current->value == 7;
            const RealtimeExchange<Generation>::ScopedRead read (exchange);
            EXPECT_TRUE (read.missed());
        }));
    EXPECT_TRUE (ran);
}

TEST (RealtimeExchange, AReaderThreadOnlyEverSeesLiveObjectsInTheOrderTheyWereMade)
{
    RealtimeExchange<Generation> exchange;
    exchange.exchange (std::make_unique<Generation> (0), nothingBeforeDestroy);
    constexpr int exchanges = 2000;

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, faults { 0 };
    std::thread reader (
        [&]
        {
            int lastSeen = 0;
            while (! stop.load())
            {
                const RealtimeExchange<Generation>::ScopedRead read (exchange);
                // Counted before the null check, so misses are included and the last comparison
                // sets misses against all attempts.
                reads.fetch_add (1);
                // Object 0 is current before this thread starts, so null here means a miss.
                if (read.get() == nullptr)
                    continue;
                // Touch the object for a while, as a block would.
                for (int i = 0; i < 50; ++i)
                    if (read.get()->mark.load() != Generation::aliveMark)
                        faults.fetch_add (1);
                // Values are published in rising order. Seeing the same one twice is fine, since
                // many reads may fall between two exchanges; a smaller one would mean the reader
                // went back to an older object.
                if (read.get()->value < lastSeen)
                    faults.fetch_add (1);
                lastSeen = read.get()->value;
            }
        });

    for (int i = 1; i <= exchanges; ++i)
    {
        exchange.exchange (std::make_unique<Generation> (i), nothingBeforeDestroy);
        // Keeps the threads overlapping: at i = 300, for example, the writer yields until at least
        // 300 reads have begun. Without this it could finish before the reader had done much.
        if (i % 100 == 0)
            while (reads.load() < i)
                std::this_thread::yield();
    }
    stop = true;
    reader.join();
    // Runs after the join, when no read can be open, so whatever is still retired can go and the
    // count must reach zero.
    exchange.collectRetired (nothingBeforeDestroy);

    EXPECT_EQ (faults.load(), 0);
    EXPECT_EQ (exchange.getNumRetired(), 0u) << "every reader has ended";
    // A read misses only while an exchange holds the lock, and a reader that
    // tries again at once may miss more than once in one of them; reads keep
    // getting through all the same.
    EXPECT_LT (exchange.getMissedReads(), static_cast<std::uint64_t> (reads.load()));
}
} // namespace
