/*
 * Tests three ways to get a callable run on the JUCE message thread: directly or by a posted
 * message, after a delay, and through a queue that its owner's async updates drain. The test body
 * runs on the message thread itself, so work posted from elsewhere stays pending until the test
 * pumps messages, and the checks made before the first pump rely on that. Callables append to a
 * vector of CallRecord and often carry a LiveCounter, which lets the tests compare order, thread
 * and round and see when a callable is destroyed.
 */
#include "foundation/async_call.h"
#include "tests/support/live_counter.h"
#include "tests/support/message_thread.h"
#include "tests/support/process_scenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using tolvin::test::LiveCounter;
using tolvin::test::pumpMessagesFor;
using tolvin::test::pumpMessagesUntil;

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// Joins before returning, so the work may capture locals by reference and its results can be read
// afterwards without a lock. The message thread is blocked meanwhile and cannot run anything the
// worker posts.
void runOnWorkerThread (const std::function<void()>& work)
{
    std::thread worker (work);
    worker.join();
}

/** What a posted callable saw when it ran; only written on the message thread. */
struct CallRecord
{
    int index;
    bool onMessageThread;
    // The queue tests store the owner's round count here, so equal numbers mean the callables ran
    // in the same round; the other tests leave it at 0.
    int round = 0;

    bool operator== (const CallRecord&) const = default;
};

TEST (CallAsync, OnTheMessageThreadRunsAndDestroysTheCallableBeforeReturning)
{
    int live = 0;
    bool ran = false;

    // The counter lives inside the closure, so live is back at 0 only once the callable itself is
    // gone, not merely finished.
    EXPECT_TRUE (tolvin::callAsync ([&ran, counter = LiveCounter (live)] { ran = onMessageThread(); }));
    EXPECT_TRUE (ran);
    EXPECT_EQ (live, 0);
}

TEST (CallAsync, FromAnotherThreadRunsLaterOnTheMessageThreadInPostingOrder)
{
    constexpr int posts = 20;
    int live = 0;
    std::vector<CallRecord> runs;
    std::vector<bool> posted;

    runOnWorkerThread (
        [&]
        {
            for (int i = 0; i < posts; ++i)
                posted.push_back (tolvin::callAsync (
                    [&runs, i, counter = LiveCounter (live)] {
                        runs.push_back ({ i, onMessageThread() });
                    }));
        });

    EXPECT_EQ (posted, std::vector<bool> (posts, true));
    // The worker has ended but no message has been pumped, so a record here would mean that a
    // callable ran on the worker.
    EXPECT_TRUE (runs.empty());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return runs.size() == static_cast<std::size_t> (posts); }));

    std::vector<CallRecord> expected;
    for (int i = 0; i < posts; ++i)
        expected.push_back ({ i, true });
    EXPECT_EQ (runs, expected);
    EXPECT_EQ (live, 0);
}

TEST (CallAsync, EmptyCallablesAreRefusedOnEveryThread)
{
    const auto refusals = []
    {
        // Three spellings of empty: a default-made argument, a null pointer and a std::function
        // without a target.
        return std::vector<bool> { tolvin::callAsync ({}), tolvin::callAsync (nullptr),
                                   tolvin::callAsync (std::function<void()> {}) };
    };
    const std::vector<bool> allRefused (3, false);

    EXPECT_EQ (refusals(), allRefused);

    std::vector<bool> fromWorker;
    runOnWorkerThread ([&] { fromWorker = refusals(); });
    EXPECT_EQ (fromWorker, allRefused);

    // Nothing to fire: an empty delayed call starts no timer.
    tolvin::callAfterDelay (0, {});
    pumpMessagesFor (50ms);
}

TEST (CallAsync, FailedPostReturnsFalseAndDestroysTheCallableUncalled)
{
    tolvin::test::expectScenarioPasses (
        [] (tolvin::test::ScenarioChecks& checks)
        {
            // Once quitting, the message manager takes no more messages.
            juce::MessageManager::getInstance()->stopDispatchLoop();

            int live = 0;
            bool ran = false;
            // Starts as true so that the check passes only if callAsync really returned false.
            bool posted = true;
            // Has to come from a worker: on the message thread callAsync runs the callable
            // directly, and no post could fail.
            runOnWorkerThread ([&]
                               { posted = tolvin::callAsync ([&ran, counter = LiveCounter (live)] { ran = true; }); });

            checks.check (! posted, "callAsync reported a failed post as success");
            checks.expectEqual (live, 0, "the refused callable was kept");
            checks.check (! ran, "the refused callable was called");
        });
}

TEST (CallAfterDelay, FiresOnceOnTheMessageThreadAndReleasesItsCallable)
{
    constexpr int delayMs = 20;

    const struct
    {
        const char* origin;
        bool fromWorker;
    } cases[] = { { "message thread", false }, { "worker thread", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.origin);
        int live = 0;
        std::vector<CallRecord> runs;

        const auto start = [&]
        {
            tolvin::callAfterDelay (delayMs,
                                    [&runs, counter = LiveCounter (live)] {
                                        runs.push_back ({ 0, onMessageThread() });
                                    });
        };
        if (c.fromWorker)
            runOnWorkerThread (start);
        else
            start();

        // Holds even if the 20 ms have already passed, because JUCE timer callbacks need the
        // message loop, which has not run since the start.
        EXPECT_TRUE (runs.empty());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! runs.empty(); }));

        // Several more periods give a timer that kept running the chance to fire again.
        pumpMessagesFor (10 * std::chrono::milliseconds (delayMs));
        EXPECT_EQ (runs, (std::vector<CallRecord> { { 0, true } }));
        EXPECT_EQ (live, 0);
    }
}

TEST (CallAfterDelay, NeverFiresBeforeItsDelayWhenAskedAfterAnotherTimerFired)
{
    using Clock = std::chrono::steady_clock;
    constexpr int delayMs = 100;

    // JUCE's timer thread takes the time since its last wake-up, when the
    // earlier timer fired, off a timer that starts; the gap makes that time long.
    for (const auto gap : { 0ms, 50ms })
    {
        SCOPED_TRACE (gap.count());
        bool earlierFired = false;
        tolvin::callAfterDelay (10, [&] { earlierFired = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return earlierFired; }));
        pumpMessagesFor (gap);

        Clock::time_point askedAt;
        Clock::time_point firedAt;
        bool fired = false;
        // askedAt is written on the worker and read after the join, while firedAt and fired are
        // written on the message thread, so none of them needs to be atomic.
        runOnWorkerThread (
            [&]
            {
                // Read before the call, so time spent inside callAfterDelay can only lengthen the
                // measured span, never make a punctual timer look early.
                askedAt = Clock::now();
                tolvin::callAfterDelay (delayMs,
                                        [&]
                                        {
                                            firedAt = Clock::now();
                                            fired = true;
                                        });
            });

        ASSERT_TRUE (pumpMessagesUntil ([&] { return fired; }));
        // If the 50 ms gap were taken off the new timer, it would fire after about 50 ms instead
        // of at least 100.
        EXPECT_GE (firedAt - askedAt, std::chrono::milliseconds (delayMs));
    }
}

TEST (CallAfterDelay, PendingAtShutdownIsDestroyedWithoutBeingCalled)
{
    tolvin::test::expectScenarioPasses (
        [] (tolvin::test::ScenarioChecks& checks)
        {
            // A minute is far longer than the 100 ms pumped below, so neither call can come due
            // before the shutdown step.
            constexpr int longDelayMs = 60'000;
            int live = 0;
            bool called = false;
            const auto startDelayedCall = [&]
            { tolvin::callAfterDelay (longDelayMs, [&called, counter = LiveCounter (live)] { called = true; }); };

            startDelayedCall();
            // One call from each thread makes the expected count 2; the pump that follows lets
            // messages sent by the worker be handled before counting.
            runOnWorkerThread (startDelayedCall);
            pumpMessagesFor (100ms);
            checks.expectEqual (live, 2, "pending delayed calls should hold their callables");

            // What JUCE's shutdown does with objects that outlive the message loop.
            juce::DeletedAtShutdown::deleteAll();

            checks.expectEqual (live, 0, "pending delayed calls were not destroyed at shutdown");
            checks.check (! called, "a delayed call ran at shutdown");
        });
}

/** Owns a queue the way its users do: the queue's updates run it. */
class QueueOwner final : public juce::AsyncUpdater
{
public:
    // Runs before the queue member is destroyed, so no update can reach handleAsyncUpdate once the
    // queue is gone. JUCE also expects an AsyncUpdater to have nothing pending when it is
    // destroyed.
    ~QueueOwner() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        // Counted before the queue runs, so callables see the number of their own round, starting
        // at 1.
        ++rounds;
        queue.runPending();
    }

    tolvin::AsyncCallQueue queue { *this };
    int rounds = 0; ///< message thread only
};

TEST (AsyncCallQueue, PostsFromAnyThreadRunInOrderInOneRound)
{
    QueueOwner owner;
    std::vector<CallRecord> runs;
    int live = 0;

    const auto post = [&] (int index)
    {
        owner.queue.post (
            [&owner, &runs, index, counter = LiveCounter (live)] {
                // owner.rounds is read when the callable runs, not when it is posted, which is why
                // the owner is captured by reference.
                runs.push_back ({ index, onMessageThread(), owner.rounds });
            });
    };

    runOnWorkerThread (
        [&]
        {
            post (0);
            post (1);
        });
    // The join has already put 0 and 1 in the queue, so the order across the two threads is fixed
    // and can be checked exactly.
    post (2);

    EXPECT_TRUE (runs.empty());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return runs.size() == 3; }));
    // Gives a surplus update time to arrive; it would raise rounds to 2 and fail the check below.
    pumpMessagesFor (50ms);

    EXPECT_EQ (runs, (std::vector<CallRecord> { { 0, true, 1 }, { 1, true, 1 }, { 2, true, 1 } }));
    EXPECT_EQ (owner.rounds, 1);
    EXPECT_EQ (live, 0);
}

TEST (AsyncCallQueue, CallablePostedWhileRunningWaitsForTheNextRound)
{
    QueueOwner owner;
    std::vector<CallRecord> runs;

    owner.queue.post (
        [&]
        {
            runs.push_back ({ 0, true, owner.rounds });
            // Posted from inside round 1. If runPending also took callables added while it runs,
            // this record would carry round 1 instead of 2, and a callable that keeps reposting
            // itself could hold the message thread.
            owner.queue.post ([&] { runs.push_back ({ 1, true, owner.rounds }); });
        });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return runs.size() == 2; }));
    EXPECT_EQ (runs, (std::vector<CallRecord> { { 0, true, 1 }, { 1, true, 2 } }));
}

TEST (AsyncCallQueue, WhatIsLeftWhenTheOwnerGoesIsDestroyedUncalled)
{
    int live = 0;
    bool called = false;
    {
        // The owner goes out of scope before any message is pumped, so the pump after the block
        // would expose an update that outlived it.
        QueueOwner owner;
        owner.queue.post ([&called, counter = LiveCounter (live)] { called = true; });
        EXPECT_EQ (live, 1);
    }
    pumpMessagesFor (50ms);

    EXPECT_EQ (live, 0);
    EXPECT_FALSE (called);
}
} // namespace
