#pragma once

#include "foundation/spin_flag.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tolvin
{
/** Hands an object that the message thread builds to a processing thread
    that must never wait for it. The message thread makes a new object
    current with one pointer exchange under a spin lock; the processing thread
    takes the lock with a single try for each read, long enough to fetch the
    current object and count the read as begun, and uses the object without
    the lock until the read ends. The object that was current before stays
    alive until every read that may still use it has ended (the processing
    thread counts the reads it ended), and is destroyed on the message thread.

    A read that finds the lock held misses: it gets no object and is counted.

    THREADS
    ScopedRead runs on the one processing thread; everything else on the
    message thread. Destroy the exchange only when no read runs. Not copyable. */
template <typename T>
class RealtimeExchange
{
public:
    RealtimeExchange() = default;

    /** One read on the processing thread: the current object for the read's
        life, or nothing when the lock was held (a miss) or nothing is
        current. Allocates nothing, locks nothing, never waits. */
    class ScopedRead
    {
    public:
        explicit ScopedRead (RealtimeExchange& exchangeToRead) noexcept : exchange (exchangeToRead)
        {
            if (! exchange.lock.tryTake())
            {
                exchange.missedReads.fetch_add (1, std::memory_order_relaxed);
                return;
            }
            object = exchange.current.get();
            begun = exchange.begunReads.load (std::memory_order_relaxed) + 1;
            exchange.begunReads.store (begun, std::memory_order_relaxed);
            exchange.lock.release();
        }

        ~ScopedRead()
        {
            if (begun != 0)
                exchange.endedReads.store (begun, std::memory_order_release);
        }

        /** Whether the lock was held, so that the read got nothing. */
        bool missed() const noexcept { return begun == 0; }
        /** The object of this read, or null. */
        T* get() const noexcept { return object; }

        ScopedRead (const ScopedRead&) = delete;
        ScopedRead& operator= (const ScopedRead&) = delete;

    private:
        RealtimeExchange& exchange;
        T* object = nullptr;
        std::uint64_t begun = 0;
    };

    /** Makes next the current object, holding the lock only for the
        exchange, and keeps the previous one until the reads that may use it
        have ended. Then destroys every kept object that no read can reach,
        handing each to beforeDestroy first. Message thread. */
    template <typename BeforeDestroy>
    void exchange (std::unique_ptr<T> next, BeforeDestroy&& beforeDestroy)
    {
        std::unique_ptr<T> previous;
        std::uint64_t readsBegunBefore = 0;
        {
            const ScopedSpinFlag held (lock);
            previous = std::exchange (current, std::move (next));
            readsBegunBefore = begunReads.load (std::memory_order_relaxed);
        }
        if (previous != nullptr)
            retired.push_back ({ std::move (previous), readsBegunBefore });
        collectRetired (beforeDestroy);
    }

    /** Destroys every kept object whose reads have all ended, in the order
        they were retired, handing each to beforeDestroy first. Message thread. */
    template <typename BeforeDestroy>
    void collectRetired (BeforeDestroy&& beforeDestroy)
    {
        const auto ended = endedReads.load (std::memory_order_acquire);
        std::vector<std::unique_ptr<T>> unreachable;
        for (auto entry = retired.begin(); entry != retired.end();)
        {
            if (entry->readsBegunBefore > ended)
            {
                ++entry;
                continue;
            }
            unreachable.push_back (std::move (entry->object));
            entry = retired.erase (entry);
        }
        for (auto& object : unreachable)
        {
            beforeDestroy (*object);
            object.reset();
        }
    }

    /** Runs work (T*, the current object or null) with the lock held, when no
        read is under way: work may then touch what reads use, since a read
        that begins meanwhile misses. Returns false, without running work,
        while a read is under way. Message thread. */
    template <typename Work>
    bool runBetweenReads (Work&& work)
    {
        const ScopedSpinFlag held (lock);
        if (endedReads.load (std::memory_order_acquire) != begunReads.load (std::memory_order_relaxed))
            return false;
        work (current.get());
        return true;
    }

    /** The current object, or null. Message thread. */
    T* getCurrent() const noexcept { return current.get(); }

    /** Calls visit (T&) for every kept object that reads may still use, oldest first. Message thread. */
    template <typename Visit>
    void forEachRetired (Visit&& visit) const
    {
        for (const auto& entry : retired)
            visit (*entry.object);
    }

    /** How many retired objects are kept. Message thread. */
    std::size_t getNumRetired() const noexcept { return retired.size(); }

    /** How many reads missed since construction. Any thread. */
    std::uint64_t getMissedReads() const noexcept { return missedReads.load (std::memory_order_relaxed); }

    /** The lock itself, for holding reads off (they miss while it is held). */
    SpinFlag& getLock() noexcept { return lock; }

private:
    struct Retired
    {
        std::unique_ptr<T> object;
        /** Reads begun before the exchange; the object dies once as many have ended. */
        std::uint64_t readsBegunBefore;
    };

    SpinFlag lock;
    std::unique_ptr<T> current;
    // Written by the processing thread: begunReads under the lock, endedReads after each read.
    std::atomic<std::uint64_t> begunReads { 0 };
    std::atomic<std::uint64_t> endedReads { 0 };
    std::atomic<std::uint64_t> missedReads { 0 };
    // Message thread only.
    std::vector<Retired> retired;

    JUCE_DECLARE_NON_COPYABLE (RealtimeExchange)
};
} // namespace tolvin
