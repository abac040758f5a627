#pragma once

#include "foundation/data_tree_message.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace tolvin
{
/** Holds the last references to values that a real-time copy of a tree still
    uses, so that the real-time side never frees them: an item is released
    when the copy's value is replaced or removed, and dropped on the message
    thread once it has been released for more than holdTimeMs.

    Key identifies an item within its node (a property name or a child index).
    Thread rule: message thread only. */
template <typename Key, typename Value>
class GarbageCollector : public juce::Timer
{
public:
    /** Milliseconds of system time; injectable for tests. */
    using Clock = std::function<std::int64_t()>;

    /** How long a released item is kept at least. */
    static constexpr std::int64_t holdTimeMs = 2000;

    /** Without a clock, the collector reads the system time. */
    explicit GarbageCollector (Clock clockToUse = {})
        : clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::currentTimeMillis(); }))
    {
    }

    ~GarbageCollector() override { stopTimer(); }

    /** Holds the value for the node at path under key, not released yet. */
    void add (const DataTreePath& path, const Key& key, const Value& value)
    {
        items.push_back ({ path, key, value, 0, false });
    }

    /** Stamps every unreleased item of that node and key with the current
        time; an item is never released twice. */
    void release (const DataTreePath& path, const Key& key)
    {
        const auto now = clock();
        for (auto& item : items)
        {
            if (! item.released && item.key == key && item.path == path)
            {
                item.releaseTime = now;
                item.released = true;
            }
        }
    }

    /** Drops every item, released or not (a new copy registers its own). */
    void clear() { items.clear(); }

    /** Drops the items released more than holdTimeMs ago, keeping the order of the rest. */
    void collect()
    {
        const auto now = clock();
        std::erase_if (items,
                       [now] (const Item& item) { return item.released && now - item.releaseTime > holdTimeMs; });
    }

    /** Items held, released or not. */
    std::size_t size() const noexcept { return items.size(); }

private:
    struct Item
    {
        DataTreePath path;
        Key key;
        Value value;
        std::int64_t releaseTime;
        bool released;
    };

    void timerCallback() override { collect(); }

    Clock clock;
    std::vector<Item> items;
};
} // namespace tolvin
