/*
 * Starts one-shot timers with a delay of 1 and pumps the message loop to see which callbacks run
 * and how often. The callbacks only change local variables, which the tests read between pumps.
 * Each test pumps 30 ms longer at its end, because a callback that should not run can only be
 * noticed by giving it time.
 */
#include "app/one_shot_timer.h"

#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;

    TEST (MessageThreadTimer, RunsTheLastStartedCallbackOnceOnTheMessageLoop)
    {
        auto timer = makeMessageThreadTimer();
        std::string calls;
        timer->start (1, [&] { calls += "first "; });
        // Replaces the pending start, so "first " must never be added.
        timer->start (1, [&] { calls += "second "; });

        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! calls.empty(); }));
        test::pumpMessagesFor (30ms);
        EXPECT_EQ (calls, "second ");
    }

    TEST (MessageThreadTimer, CanBeStartedAgainFromItsCallback)
    {
        auto timer = makeMessageThreadTimer();
        int calls = 0;
        timer->start (1,
                      [&]
                      {
                          ++calls;
                          // Starts the timer while its own callback is still running; the new
                          // callback only counts, so the total stops at 2.
                          timer->start (1, [&] { ++calls; });
                      });

        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return calls == 2; }));
        test::pumpMessagesFor (30ms);
        EXPECT_EQ (calls, 2);
    }

    TEST (MessageThreadTimer, RunsNothingOnceStoppedOrDestroyed)
    {
        auto stopped = makeMessageThreadTimer();
        auto destroyed = makeMessageThreadTimer();
        int calls = 0;
        stopped->start (1, [&] { ++calls; });
        destroyed->start (1, [&] { ++calls; });
        stopped->stop();
        // Destroys the timer while its start is still pending.
        destroyed.reset();

        test::pumpMessagesFor (30ms);
        EXPECT_EQ (calls, 0);
    }
} // namespace
} // namespace tolvin
