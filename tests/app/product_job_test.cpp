#include "app/product_job.h"

#include "foundation/logging.h"
#include "foundation/worker_thread_pool.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;
    using Outcome = ProductJob::Outcome;

    constexpr int generousTimeoutMs = 10'000;
    constexpr std::chrono::milliseconds generousTimeout { generousTimeoutMs };

    /** What the test jobs and their callbacks did, in order, from any thread. */
    class Journal
    {
    public:
        void note (const std::string& entry)
        {
            const std::scoped_lock hold (lock);
            entries.push_back (entry);
        }

        std::vector<std::string> all() const
        {
            const std::scoped_lock hold (lock);
            return entries;
        }

        /** The entries that end with the word, in order. */
        std::vector<std::string> endingWith (const std::string& word) const
        {
            std::vector<std::string> found;
            for (const auto& entry : all())
                if (entry.ends_with (" " + word))
                    found.push_back (entry);
            return found;
        }

        int count (const std::string& entry) const
        {
            const auto noted = all();
            return static_cast<int> (std::count (noted.begin(), noted.end(), entry));
        }

        bool has (const std::string& entry) const { return count (entry) > 0; }

        /** Callbacks that came on the message thread, which they never should. */
        std::atomic<int> callbacksOnMessageThread { 0 };

    private:
        mutable std::mutex lock;
        std::vector<std::string> entries;
    };

    /** How a test job behaves. */
    struct Plan
    {
        std::string name;
        /** Runs that each report one more step; the last completes. */
        std::uint32_t steps = 1;
        /** How long the job waits after a run before the next while not stopped. */
        std::chrono::milliseconds pause {};
        /** Its first run holds its pool thread until released or stopped. */
        bool holds = false;
        /** Its first run throws. */
        bool throws = false;
    };

    /** A product job of a few steps that notes its life in the journal. A stop
        request makes its next run complete with "cancelled" at once, and its
        next run time now, as a job that winds down should. */
    class StepJob final : public ProductJob
    {
    public:
        StepJob (const Plan& jobPlan, Journal& jobJournal)
            : ProductJob (juce::Uuid(), progressNotes (jobPlan.name, jobJournal),
                          completionNotes (jobPlan.name, jobJournal)),
              plan (jobPlan), journal (jobJournal)
        {
        }

        ~StepJob() override { journal.note (plan.name + " destroyed"); }

        bool run() override
        {
            if (plan.throws)
                throw std::runtime_error (plan.name + " broke");

            if (plan.holds && done == 0)
            {
                started.signal();
                wake.wait (generousTimeoutMs);
            }

            if (stopped)
            {
                complete (Outcome::cancelled);
                return false;
            }

            ++done;
            reportProgress ({ 100.0 * done / plan.steps, plan.steps, done, 0, 0 });
            if (done < plan.steps)
            {
                dueAt = LockfreeThreadPool::now() + std::chrono::nanoseconds (plan.pause).count();
                return true;
            }

            complete (Outcome::completed);
            // A second result is never passed on.
            complete (Outcome::cancelled);
            return false;
        }

        std::int64_t getNextRunTime (std::int64_t now) override { return stopped ? now : std::max (now, dueAt.load()); }

        void requestStop() override
        {
            journal.note (plan.name + " stop");
            stopped = true;
            wake.signal();
        }

        /** Lets a holding run go on. */
        void release() { wake.signal(); }

        /** Waits until a holding run has begun; false after the generous time-out. */
        bool waitUntilStarted() { return started.wait (generousTimeoutMs); }

    private:
        static ProgressCallback progressNotes (const std::string& name, Journal& journal)
        {
            return [name, &journal] (const Progress& progress)
            {
                if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                    ++journal.callbacksOnMessageThread;
                journal.note (name + " progress " + std::to_string (progress.done) + "/"
                              + std::to_string (progress.total) + " "
                              + juce::String (progress.percent, 1).toStdString());
            };
        }

        static CompletionCallback completionNotes (const std::string& name, Journal& journal)
        {
            return [name, &journal] (Result result)
            {
                if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                    ++journal.callbacksOnMessageThread;
                const auto* outcome = std::get_if<Outcome> (&result);
                journal.note (name + " "
                              + (outcome == nullptr               ? "failed"
                                 : *outcome == Outcome::completed ? "completed"
                                                                  : "cancelled"));
            };
        }

        const Plan plan;
        Journal& journal;
        std::uint32_t done = 0;
        std::atomic<bool> stopped { false };
        /** When the next run may start; asked on the pool's threads. */
        std::atomic<std::int64_t> dueAt { std::numeric_limits<std::int64_t>::min() };
        juce::WaitableEvent started { true };
        juce::WaitableEvent wake { true };
    };

    /** Waits without running the message loop, so the worker's timer cannot
        fire meanwhile; false after the generous time-out. */
    template <typename Predicate>
    bool waitWithoutTicks (Predicate predicate)
    {
        const auto deadline = std::chrono::steady_clock::now() + generousTimeout;
        while (! predicate())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (1ms);
        }
        return true;
    }

    /** A pool of one thread, so that jobs queue behind a running one, and a
        worker over it; the jobs note their life in the journal. The worker
        goes first, so it waits for its jobs while both pools still run. */
    class ProductJobWorkerTest : public ::testing::Test
    {
    protected:
        /** Adds a job of that plan to the worker and returns it, for looking at
            while the journal says it lives. */
        StepJob& add (const Plan& plan)
        {
            auto job = std::make_unique<StepJob> (plan, journal);
            auto& added = *job;
            worker->addJob (std::move (job));
            return added;
        }

        bool destroyed (const std::string& name) const { return journal.has (name + " destroyed"); }

        /** Runs the message loop, and so the worker's ticks, until the job is destroyed. */
        bool ticksDestroy (const std::string& name)
        {
            return test::pumpMessagesUntil ([&] { return destroyed (name); }, generousTimeout);
        }

        Journal journal;
        WorkerThreadPool pool { 1 };
        /** Room for four jobs running at once. */
        WorkerThreadPool roomyPool { 4 };
        std::unique_ptr<ProductJob::Worker> worker = std::make_unique<ProductJob::Worker> (pool);
    };

    TEST (ProductJobResult, CollectedErrorsWinOverTheOutcome)
    {
        const ProductJob::Errors twoErrors { std::make_error_code (std::errc::no_space_on_device),
                                             std::make_error_code (std::errc::permission_denied) };
        struct Case
        {
            const char* what;
            ProductJob::Errors errors;
            Outcome outcome;
            ProductJob::Result expected;
        };
        const Case cases[] = {
            { "no errors, completed", {}, Outcome::completed, Outcome::completed },
            { "no errors, cancelled", {}, Outcome::cancelled, Outcome::cancelled },
            { "errors of a completed job", twoErrors, Outcome::completed, twoErrors },
            { "errors of a cancelled job", twoErrors, Outcome::cancelled, twoErrors },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            EXPECT_EQ (ProductJob::resultOf (c.errors, c.outcome), c.expected);
        }
    }

    TEST_F (ProductJobWorkerTest, AJobReportsEachStepAndOneResultOnThePoolThread)
    {
        add ({ .name = "a", .steps = 4 });

        ASSERT_TRUE (ticksDestroy ("a"));
        EXPECT_EQ (journal.all(),
                   (std::vector<std::string> { "a progress 1/4 25.0", "a progress 2/4 50.0", "a progress 3/4 75.0",
                                               "a progress 4/4 100.0", "a completed", "a destroyed" }));
        EXPECT_EQ (journal.callbacksOnMessageThread, 0);
    }

    TEST_F (ProductJobWorkerTest, AFinishedJobIsDestroyedByATickAndNotBefore)
    {
        const auto& job = add ({ .name = "a" });

        // Without the message loop no tick comes, so the finished job lives on,
        // however long the pool has been done with it.
        ASSERT_TRUE (waitWithoutTicks ([&] { return job.getState() == LockfreeThreadPool::Job::stateRetired; }));
        std::this_thread::sleep_for (std::chrono::milliseconds (2 * ProductJob::Worker::tickIntervalMs));
        EXPECT_TRUE (journal.has ("a completed"));
        EXPECT_FALSE (destroyed ("a"));

        EXPECT_TRUE (ticksDestroy ("a"));
    }

    TEST_F (ProductJobWorkerTest, TicksLeaveRunningAndQueuedJobsAlone)
    {
        auto& running = add ({ .name = "running", .holds = true });
        add ({ .name = "behind it" });
        ASSERT_TRUE (running.waitUntilStarted());

        test::pumpMessagesFor (std::chrono::milliseconds (3 * ProductJob::Worker::tickIntervalMs));
        EXPECT_EQ (journal.endingWith ("destroyed"), std::vector<std::string> {});

        running.release();
        EXPECT_TRUE (ticksDestroy ("running"));
        EXPECT_TRUE (ticksDestroy ("behind it"));
        EXPECT_TRUE (journal.has ("behind it completed"));
    }

    TEST_F (ProductJobWorkerTest, TicksLeaveAJobWaitingForItsNextRunAlone)
    {
        auto& waiting = add ({ .name = "waiting", .steps = 2, .pause = 1h });
        ASSERT_TRUE (waitWithoutTicks ([&] { return journal.has ("waiting progress 1/2 50.0"); }));

        test::pumpMessagesFor (std::chrono::milliseconds (3 * ProductJob::Worker::tickIntervalMs));
        EXPECT_FALSE (destroyed ("waiting"));
        EXPECT_EQ (waiting.getState(), LockfreeThreadPool::Job::stateQueued);
    }

    TEST_F (ProductJobWorkerTest, JobsFinishingOutOfOrderGoOneByOneAndTheRestKeepTheirOrder)
    {
        worker = std::make_unique<ProductJob::Worker> (roomyPool);
        std::vector<StepJob*> held;
        for (const auto* name : { "first", "second", "third", "fourth" })
            held.push_back (&add ({ .name = name, .holds = true }));
        for (auto* job : held)
            ASSERT_TRUE (job->waitUntilStarted());

        held[2]->release();
        ASSERT_TRUE (ticksDestroy ("third"));
        held[1]->release();
        ASSERT_TRUE (ticksDestroy ("second"));
        EXPECT_FALSE (destroyed ("first"));
        EXPECT_FALSE (destroyed ("fourth"));

        // The worker's destructor stops what is left and destroys it in list order.
        worker.reset();
        EXPECT_EQ (journal.endingWith ("destroyed"),
                   (std::vector<std::string> { "third destroyed", "second destroyed", "first destroyed",
                                               "fourth destroyed" }));
        // Their two pool threads wind down at once, in either order.
        EXPECT_EQ (journal.count ("first cancelled"), 1);
        EXPECT_EQ (journal.count ("fourth cancelled"), 1);
        EXPECT_EQ (journal.endingWith ("cancelled").size(), 2u);
    }

    TEST_F (ProductJobWorkerTest, CancelAllAndWaitStopsRunningAndQueuedJobsAndTakesThemOutOfThePool)
    {
        add ({ .name = "waiting", .steps = 3, .pause = 1h });
        ASSERT_TRUE (waitWithoutTicks ([&] { return journal.has ("waiting progress 1/3 33.3"); }));
        auto& running = add ({ .name = "running", .holds = true });
        ASSERT_TRUE (running.waitUntilStarted());
        // Queued behind it, it may begin before its own stop request comes but
        // cannot end without it.
        add ({ .name = "queued", .steps = 2, .pause = 1h });

        worker->cancelAllAndWait();

        EXPECT_EQ (journal.endingWith ("stop"),
                   (std::vector<std::string> { "waiting stop", "running stop", "queued stop" }));
        for (const auto* name : { "waiting", "running", "queued" })
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (journal.count (std::string (name) + " cancelled"), 1);
        }
        EXPECT_EQ (journal.endingWith ("completed"), std::vector<std::string> {});
        EXPECT_EQ (pool.getNumJobs(), 0);
        // The worker's list is untouched: the jobs live until the next tick.
        EXPECT_EQ (journal.endingWith ("destroyed"), std::vector<std::string> {});

        EXPECT_TRUE (ticksDestroy ("waiting"));
        EXPECT_TRUE (destroyed ("running"));
        EXPECT_TRUE (destroyed ("queued"));
    }

    TEST_F (ProductJobWorkerTest, CancelAllAndWaitWithNoJobsOrOnlyFinishedOnesReturns)
    {
        worker->cancelAllAndWait();

        const auto& job = add ({ .name = "done" });
        ASSERT_TRUE (waitWithoutTicks ([&] { return job.getState() == LockfreeThreadPool::Job::stateRetired; }));
        worker->cancelAllAndWait();

        EXPECT_EQ (journal.endingWith ("stop"), std::vector<std::string> { "done stop" });
        EXPECT_EQ (journal.count ("done completed"), 1);
        EXPECT_FALSE (journal.has ("done cancelled"));
    }

    TEST_F (ProductJobWorkerTest, AThrowingJobIsLoggedByThePoolAndDestroyedWhileTheOthersCarryOn)
    {
        const test::LogCapture log (getGeneralLogger());
        add ({ .name = "thrower", .throws = true });
        add ({ .name = "next", .steps = 2 });

        EXPECT_TRUE (ticksDestroy ("thrower"));
        EXPECT_TRUE (ticksDestroy ("next"));
        EXPECT_TRUE (journal.has ("next completed"));
        EXPECT_TRUE (log.contains ("ThreadPoolJob: Exception: thrower broke"));

        const auto& later = add ({ .name = "later", .throws = true });
        ASSERT_TRUE (waitWithoutTicks ([&] { return later.getState() == LockfreeThreadPool::Job::stateRetired; }));
        worker->cancelAllAndWait();
        EXPECT_TRUE (ticksDestroy ("later"));
    }

    TEST_F (ProductJobWorkerTest, DestroyingTheWorkerWaitsForEveryJobBeforeDestroyingThemInListOrder)
    {
        auto& running = add ({ .name = "running", .holds = true });
        // Queued behind it, it may begin before its own stop request comes but
        // cannot end without it.
        add ({ .name = "queued", .steps = 2, .pause = 1h });
        ASSERT_TRUE (running.waitUntilStarted());

        worker.reset();

        const auto noted = journal.all();
        ASSERT_GE (noted.size(), 2u);
        // Both results came before the first job was destroyed.
        EXPECT_EQ (std::vector<std::string> (noted.end() - 2, noted.end()),
                   (std::vector<std::string> { "running destroyed", "queued destroyed" }));
        EXPECT_EQ (journal.endingWith ("stop"), (std::vector<std::string> { "running stop", "queued stop" }));
        EXPECT_EQ (journal.count ("running cancelled"), 1);
        EXPECT_EQ (journal.count ("queued cancelled"), 1);
        EXPECT_EQ (journal.endingWith ("completed"), std::vector<std::string> {});
        EXPECT_EQ (pool.getNumJobs(), 0);
    }
} // namespace
} // namespace tolvin
