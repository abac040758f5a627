#include "foundation/resource_cache_realtime_safe_executor.h"
#include "foundation/worker_thread_pool.h"
#include "tests/foundation/memory_resource_container.h"
#include "tests/foundation/number_cache.h"
#include "tests/foundation/realtime_answer.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using tolvin::test::Gate;
using tolvin::test::NumberCache;
using tolvin::test::NumberRequest;

using Executor = tolvin::ResourceCacheRealtimeSafeExecutor<NumberCache>;

using tolvin::test::busy;
using tolvin::test::failed;
using tolvin::test::loading;
using tolvin::test::ready;

struct RealtimeExecutorTest : testing::Test
{
    RealtimeExecutorTest()
    {
        files.container->add ("ok.bin", juce::MemoryBlock ("ok", 2));
        files.container->add ("broken.bin", juce::MemoryBlock ("fail", 4));
        files.container->holdStreamsAt (gate);
    }

    NumberRequest request (const juce::String& path, int id = 1)
    {
        NumberRequest r { { path, {} }, id };
        r.resource.attach (files.finder);
        return r;
    }

    /** Asks until the answer is no longer loading (the message loop runs meanwhile). */
    // Asks again, pumping messages, until done accepts the answer's index.
    template <typename Done>
    Executor::Result askUntil (const NumberRequest& r, Done&& done)
    {
        Executor::Result answer;
        tolvin::test::pumpMessagesUntil (
            [&]
            {
                answer = executor.tryGet (r);
                return done (answer.index());
            });
        return answer;
    }

    // The first answer that is not busy: a job that takes the spin flag to claim its
    // request makes a tryGet at that moment answer busy.
    Executor::Result askWhileBusy (const NumberRequest& r)
    {
        return askUntil (r, [] (size_t index) { return index != busy; });
    }

    Executor::Result askUntilSettled (const NumberRequest& r)
    {
        return askUntil (r, [] (size_t index) { return index != loading && index != busy; });
    }

    tolvin::test::LuaLogCapture log;
    tolvin::test::MemoryResources files;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    tolvin::WorkerThreadPool worker { 1 };
    Executor executor { worker };
};

TEST_F (RealtimeExecutorTest, AnswersLoadingWhileTheJobLoadsThenReady)
{
    const auto r = request ("ok.bin", 7);
    EXPECT_EQ (executor.tryGet (r).index(), loading);

    // The job is inside its load (held at the gate) and holds no flag there,
    // so the audio thread hears loading rather than busy.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return files.container->getNumOpened ("ok.bin") == 1; }));
    EXPECT_EQ (executor.tryGet (r).index(), loading);

    gate->open();
    const auto answer = askUntilSettled (r);
    ASSERT_EQ (answer.index(), ready);
    EXPECT_EQ (*std::get<ready> (answer), 7);
    EXPECT_EQ (files.container->getNumOpened ("ok.bin"), 1);
}

TEST_F (RealtimeExecutorTest, FailedRequestsStayFailedWithTheirLine)
{
    struct Case
    {
        const char* path;
        const char* line;
    };
    const Case cases[] = {
        { "missing.bin", "Number 'missing.bin' could not be accessed: No such file or directory" },
        // Found but loaded nothing: no error code, so no "success" in the line.
        { "broken.bin", "Number 'broken.bin' could not be accessed: the resource could not be loaded" },
    };
    gate->open();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        log.clear();
        const auto r = request (c.path);
        EXPECT_EQ (executor.tryGet (r).index(), loading);
        EXPECT_EQ (askUntilSettled (r).index(), failed);

        const auto opened = files.container->getNumOpened (c.path);
        tolvin::test::pumpMessagesUntil ([&] { return log.count (c.line) == 1; });
        EXPECT_EQ (executor.tryGet (r).index(), failed);
        EXPECT_EQ (files.container->getNumOpened (c.path), opened);
        EXPECT_THAT (log.texts(), testing::ElementsAre (c.line));
        EXPECT_EQ (log.lines().at (0).level, spdlog::level::err);
    }
}

TEST_F (RealtimeExecutorTest, NinthRequestIsBusyWhileEightJobsAreBusy)
{
    for (int id = 1; id <= Executor::numJobs; ++id)
        EXPECT_EQ (askWhileBusy (request ("ok.bin", id)).index(), loading) << id;

    // Every job holds a request that waits at the gate, so no answer but busy is left.
    const auto ninth = request ("ok.bin", 9);
    for (int attempt = 0; attempt < 100; ++attempt)
        EXPECT_EQ (executor.tryGet (ninth).index(), busy);

    gate->open();
    const auto answer = askUntilSettled (ninth);
    ASSERT_EQ (answer.index(), ready);
    EXPECT_EQ (*std::get<ready> (answer), 9);
}

TEST_F (RealtimeExecutorTest, HitMakesNoHeapAllocation)
{
    gate->open();
    const auto r = request ("ok.bin");
    executor.tryGet (r);
    auto held = askUntilSettled (r);
    ASSERT_EQ (held.index(), ready);

    Executor::Result answer;
    std::size_t allocations = 0;
    {
        const tolvin::test::ScopedRealtimeCallCounter counter;
        answer = executor.tryGet (r);
        allocations = counter.getAllocationCount();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (answer.index(), ready);
}

TEST_F (RealtimeExecutorTest, TimerReleasesValuesOnlyTheCacheHolds)
{
    gate->open();
    const auto r = request ("ok.bin");
    executor.tryGet (r);
    auto first = std::get<ready> (askUntilSettled (r));
    const std::weak_ptr<int> watch = first;
    first.reset();

    // The release runs every 5 s.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return watch.expired(); }, std::chrono::seconds (8)));
    EXPECT_EQ (executor.tryGet (r).index(), loading);
}
} // namespace
