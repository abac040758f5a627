/*
 * Drives a collector that keeps released values alive for a grace period, using a hand-set clock
 * so that two seconds pass without waiting. The tests add tracked objects under a node path and a
 * key, release them, move the clock and collect, then read the outcome from the destroyed flags
 * and the collector's size. A value has to be released before the clock moves, since its wait is
 * counted from the release.
 */
#include "foundation/garbage_collector.h"

#include "tests/support/message_thread.h"
#include "tests/support/tracked_object.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::DataTreePath;

DataTreePath pathOf (std::initializer_list<std::uint32_t> indices)
{
    DataTreePath path;
    for (const auto index : indices)
        path.indices[path.length++] = index;
    return path;
}

struct Collector
{
    std::int64_t now = 50000;
    // The clock lambda captures this, so a copied or moved fixture would still read the first
    // one's time.
    tolvin::GarbageCollector<juce::Identifier, juce::var> collector { [this] { return now; } };
};

TEST (GarbageCollector, FreesAReleasedValueOnlyMoreThanTwoSecondsAfterItsRelease)
{
    struct Case
    {
        std::int64_t collectedAfterMs;
        bool freed;
    };

    // The bound is strict: at exactly 2000 ms the value stays, and 2001 is the first millisecond
    // at which it goes.
    for (const auto c : { Case { 0, false }, Case { 2000, false }, Case { 2001, true }, Case { 60000, true } })
    {
        Collector fixture;
        bool destroyed = false;
        fixture.collector.add (pathOf ({ 1, 0 }), "text", new tolvin::test::TrackedObject (destroyed));

        fixture.collector.release (pathOf ({ 1, 0 }), "text");
        fixture.now += c.collectedAfterMs;
        fixture.collector.collect();

        EXPECT_EQ (destroyed, c.freed) << c.collectedAfterMs;
        EXPECT_EQ (fixture.collector.size(), c.freed ? 0u : 1u) << c.collectedAfterMs;
    }
}

TEST (GarbageCollector, ReleasesOnlyTheItemsOfThatNodeAndKeyAndEachOnlyOnce)
{
    Collector fixture;
    bool sameDestroyed = false, otherKeyDestroyed = false, otherPathDestroyed = false, longerPathDestroyed = false;
    fixture.collector.add (pathOf ({ 1, 0 }), "text", new tolvin::test::TrackedObject (sameDestroyed));
    fixture.collector.add (pathOf ({ 1, 0 }), "other", new tolvin::test::TrackedObject (otherKeyDestroyed));
    fixture.collector.add (pathOf ({ 0, 1 }), "text", new tolvin::test::TrackedObject (otherPathDestroyed));
    fixture.collector.add (pathOf ({ 1, 0, 0 }), "text", new tolvin::test::TrackedObject (longerPathDestroyed));

    fixture.collector.release (pathOf ({ 1, 0 }), "text");
    fixture.now += 1500;
    // A second release must not push the first one's time back.
    fixture.collector.release (pathOf ({ 1, 0 }), "text");
    // That is 1500 + 501 = 2001 ms after the first release but 501 after the second, so a
    // restarted wait would keep the object.
    fixture.now += 501;
    fixture.collector.collect();

    EXPECT_TRUE (sameDestroyed);
    EXPECT_FALSE (otherKeyDestroyed);
    EXPECT_FALSE (otherPathDestroyed);
    EXPECT_FALSE (longerPathDestroyed);
    EXPECT_EQ (fixture.collector.size(), 3u);

    fixture.now += 1000000;
    fixture.collector.collect();
    EXPECT_EQ (fixture.collector.size(), 3u) << "unreleased items stay however old";
}

TEST (GarbageCollector, ItsTimerFreesOnTheMessageThread)
{
    Collector fixture;
    bool destroyed = false;
    fixture.collector.add ({}, "text", new tolvin::test::TrackedObject (destroyed));
    fixture.collector.release ({}, "text");
    fixture.now += 2001;

    // Nothing here calls collect, so the flag has to turn true through the timer while messages
    // are pumped.
    fixture.collector.startTimer (10);
    EXPECT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return destroyed; }));
}
} // namespace
