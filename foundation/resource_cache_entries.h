#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tolvin
{
/** The entries of a synchronous or asynchronous cache executor, in insertion
    order, with the lock that guards them and the timer that releases them.
    Once a second (message thread) every entry that the cache calls
    releasable is removed; the timer stops when no entry is left. */
template <typename Cache>
class ResourceCacheEntries : private juce::Timer
{
public:
    using Value = typename Cache::Value;

    struct Entry
    {
        Value value;
        std::uint64_t key;
    };

    ~ResourceCacheEntries() override { stopTimer(); }

    /** Entries held now; takes the lock. */
    std::size_t getNumEntries() const
    {
        const Lock lock (entriesLock);
        return entries.size();
    }

protected:
    static constexpr int releaseIntervalMs = 1000;

    /** The first entry that satisfies the predicate, or null; hold the lock. */
    template <typename Predicate>
    const Value* findEntry (Predicate&& predicate) const
    {
        const auto found = std::find_if (entries.begin(), entries.end(), predicate);
        return found == entries.end() ? nullptr : &found->value;
    }

    /** The entry filed under the key, or null; hold the lock. */
    const Value* findKey (std::uint64_t key) const
    {
        return findEntry ([key] (const Entry& e) { return e.key == key; });
    }

    /** Appends an entry and (re)starts the release timer; hold the lock. */
    const Value& insert (Value value, std::uint64_t key)
    {
        startTimer (releaseIntervalMs);
        entries.push_back ({ std::move (value), key });
        return entries.back().value;
    }

    Cache cache;
    // A spin lock: it is held only to find, add or release entries, and a
    // cache hit, the common case, then costs little more than the lookup.
    using Lock = juce::SpinLock::ScopedLockType;
    mutable juce::SpinLock entriesLock;
    std::vector<Entry> entries;

private:
    void timerCallback() override
    {
        const Lock lock (entriesLock);
        std::erase_if (entries, [this] (const Entry& e) { return cache.isReleasable (e.value); });
        if (entries.empty())
            stopTimer();
    }
};
} // namespace tolvin
