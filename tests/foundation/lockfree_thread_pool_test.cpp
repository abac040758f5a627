/*
 * Exercises the thread pool through its public calls: the order in which jobs run, repeats and
 * delays, removal with time-outs, exceptions, a full command ring, idle processor use and
 * destruction. Tests that need a known state hold a worker with a HeldJob, wait until the listener
 * has been told that the other jobs are listed, and only then open the gate. Jobs, listeners and
 * whatever the jobs write to are declared before the pool, so the pool is destroyed first and no
 * job can run on data that is gone.
 */
#include "foundation/lockfree_thread_pool.h"

#include "foundation/logging.h"
#include "tests/foundation/pool_jobs.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <vector>

namespace
{
using tolvin::LockfreeThreadPool;
using tolvin::test::CountingListener;
using tolvin::test::FunctionJob;
using tolvin::test::HeldJob;
using tolvin::test::waitUntil;
using Job = LockfreeThreadPool::Job;
using Command = LockfreeThreadPool::Command;

bool isRetired (const Job& job)
{
    return job.getState() == Job::stateRetired;
}

// Asks for exactly one finish report per job, so a lost report and a doubled one both make it
// false. An empty list gives true.
bool finishedOnce (const CountingListener& listener, const std::vector<std::unique_ptr<FunctionJob>>& jobs)
{
    return std::all_of (jobs.begin(), jobs.end(), [&] (const auto& job) { return listener.finishedCount (*job) == 1; });
}

// Once this holds, the commander has taken every one of these jobs into its list. Tests wait for
// it before freeing a worker, since an add that is still on its way could otherwise miss the
// choice being tested.
bool allListed (const CountingListener& listener, const std::vector<std::unique_ptr<FunctionJob>>& jobs)
{
    return std::all_of (jobs.begin(), jobs.end(), [&] (const auto& job) { return listener.addedCount (*job) == 1; });
}

FunctionJob::Body finishAtOnce()
{
    // Returning false tells the pool not to run the job again, so such a job has one run and is
    // then retired.
    return [] (FunctionJob&) { return false; };
}

/** Adds jobs that finish at once and tell the listener. */
void addListenedJobs (LockfreeThreadPool& pool, CountingListener& listener,
                      std::vector<std::unique_ptr<FunctionJob>>& jobs, int count)
{
    for (int i = 0; i < count; ++i)
    {
        jobs.push_back (std::make_unique<FunctionJob> (finishAtOnce()));
        // The listener has to be set before the job is added, or the report of its listing could
        // be missed.
        jobs.back()->setListener (&listener);
        pool.addJob (*jobs.back());
    }
}

Command removal (Job& job, int timeoutMs)
{
    Command command;
    command.job = &job;
    command.timeoutMs = timeoutMs;
    command.kind = Command::removeJob;
    return command;
}

// A null selector stands for every job in the pool. Otherwise the command only points to the
// selector, which therefore has to stay alive until the command is answered.
Command removalOfMatches (const LockfreeThreadPool::JobSelector* selector, int timeoutMs)
{
    Command command;
    command.selector = selector;
    command.timeoutMs = timeoutMs;
    command.kind = Command::removeMatchingJobs;
    return command;
}

class SelectJobs final : public LockfreeThreadPool::JobSelector
{
public:
    explicit SelectJobs (std::vector<const Job*> wanted) : jobs (std::move (wanted)) {}

    bool matches (const Job& job) const override { return std::find (jobs.begin(), jobs.end(), &job) != jobs.end(); }

private:
    std::vector<const Job*> jobs;
};

/** Holds the commander in a removal that waits without limit for a running
    job, so that it reads no commands until the job is released. */
class HeldCommander
{
public:
    // The removal is posted from another thread because postCommand returns only with the outcome,
    // here after the job has ended. Seeing the exit request proves that the commander has already
    // taken up the removal, so from this point until the gate opens it is stuck waiting.
    HeldCommander (LockfreeThreadPool& pool, HeldJob& running) : job (running), onlyThatJob ({ &running })
    {
        removed = std::async (std::launch::async,
                              [&pool, this] { return pool.postCommand (removalOfMatches (&onlyThatJob, -1)); });
        EXPECT_TRUE (job.exitSeen.wait());
    }

    // Opens the gate even when a test leaves early through a failed assertion; otherwise the
    // removal would wait for ever. After release() the future has given up its result and is no
    // longer valid, so it must not be waited on again.
    ~HeldCommander()
    {
        job.released.open();
        if (removed.valid())
            removed.wait();
    }

    /** Lets the job end; returns the removal's outcome. */
    bool release()
    {
        job.released.open();
        return removed.get();
    }

private:
    HeldJob& job;
    // Declared before the future, so it is destroyed after it: the pending command points to this
    // selector.
    const SelectJobs onlyThatJob;
    std::future<bool> removed;
};

/** The names of this process's threads that start with "Pool", counted. */
std::map<std::string, int> poolThreadNames()
{
    std::map<std::string, int> names;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string name;
        // A thread can end between the directory listing and the read; its name then cannot be
        // read and it is left out. Linux keeps at most 15 characters of a name here, which
        // "PoolCommander" with 13 still fits.
        if (std::getline (comm, name) && name.rfind ("Pool", 0) == 0)
            ++names[name];
    }
    return names;
}

TEST (LockfreeThreadPool, RunsJobsOnNamedWorkerThreads)
{
    // A promise takes one value only, so the job returns false to make sure that it is not run a
    // second time.
    std::promise<juce::String> threadName;
    FunctionJob job (
        [&] (FunctionJob&)
        {
            threadName.set_value (juce::Thread::getCurrentThread()->getThreadName());
            return false;
        });
    LockfreeThreadPool pool (3);
    pool.addJob (job);

    auto name = threadName.get_future();
    ASSERT_EQ (name.wait_for (tolvin::test::generousTimeout), std::future_status::ready);
    EXPECT_EQ (name.get(), "PoolWorker");
    EXPECT_TRUE (waitUntil ([&] { return isRetired (job); }));

    // The whole map has to match: pool (3) gives three workers and one commander, and no thread of
    // an earlier pool may be left. It is polled because a new thread can show its creator's name
    // until it has set its own.
    const std::map<std::string, int> expected { { "PoolCommander", 1 }, { "PoolWorker", 3 } };
    EXPECT_TRUE (waitUntil ([&] { return poolThreadNames() == expected; }));
}

TEST (LockfreeThreadPool, RunsSmallerPrioritiesFirst)
{
    // Occupies the only worker, so that the four jobs are waiting side by side when the pool picks
    // one.
    HeldJob blocker;
    std::mutex lock;
    std::vector<std::uint64_t> order;
    CountingListener listener;
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    LockfreeThreadPool pool (1);
    pool.addJob (blocker);
    ASSERT_TRUE (blocker.started.wait());

    // The add order 7, 2, 5, 0 is sorted neither forwards nor backwards, so a pool that ran jobs
    // first come first served, or last come first served, would not give 0, 2, 5, 7.
    for (const std::uint64_t priority : { 7, 2, 5, 0 })
    {
        jobs.push_back (std::make_unique<FunctionJob> (
            [&, priority] (FunctionJob&)
            {
                const std::scoped_lock guard (lock);
                order.push_back (priority);
                return false;
            },
            priority));
        jobs.back()->setListener (&listener);
        pool.addJob (*jobs.back());
    }

    // All are listed before the worker frees, so the order is the pool's choice.
    ASSERT_TRUE (waitUntil ([&] { return allListed (listener, jobs); }));
    blocker.released.open();
    ASSERT_TRUE (waitUntil ([&] { return finishedOnce (listener, jobs); }));

    // Read without the lock: every job has reported its finish, so none can append any more.
    EXPECT_EQ (order, (std::vector<std::uint64_t> { 0, 2, 5, 7 }));
}

TEST (LockfreeThreadPool, JobsOfEqualPriorityTakeTurns)
{
    constexpr int turnsEach = 4;
    HeldJob blocker;
    std::mutex lock;
    std::vector<const Job*> order;
    CountingListener listener;
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    LockfreeThreadPool pool (1);
    pool.addJob (blocker);
    ASSERT_TRUE (blocker.started.wait());

    for (int i = 0; i < 2; ++i)
    {
        jobs.push_back (std::make_unique<FunctionJob> (
            [&] (FunctionJob& self)
            {
                const std::scoped_lock guard (lock);
                order.push_back (&self);
                // With turnsEach at 4, the job asks to run again after its first three runs and
                // stops after the fourth, which makes 2 * 4 = 8 entries for the two jobs.
                return self.getRuns() < turnsEach;
            },
            1));
        jobs.back()->setListener (&listener);
        pool.addJob (*jobs.back());
    }

    ASSERT_TRUE (waitUntil ([&] { return allListed (listener, jobs); }));
    blocker.released.open();
    ASSERT_TRUE (waitUntil ([&] { return finishedOnce (listener, jobs); }));

    ASSERT_EQ (order.size(), 2u * turnsEach);
    // Compares neighbours only, so either job may go first, but A B A B must hold throughout. A
    // pool that put a repeating job back ahead of its equal would give A A and fail.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_NE (order[i], order[i - 1]) << "turn " << i;
}

TEST (LockfreeThreadPool, RunsAgainNoSoonerThanTheJobAsks)
{
    constexpr auto delay = std::chrono::milliseconds (50);
    std::mutex lock;
    std::vector<std::chrono::steady_clock::time_point> starts;
    FunctionJob job (
        [&] (FunctionJob& self)
        {
            const std::scoped_lock guard (lock);
            starts.push_back (std::chrono::steady_clock::now());
            return self.getRuns() < 2;
        },
        std::numeric_limits<std::uint64_t>::max(), delay);
    // The second worker is idle all the time, so nothing but the requested delay keeps the next
    // run from starting at once.
    LockfreeThreadPool pool (2);
    pool.addJob (job);

    ASSERT_TRUE (waitUntil ([&] { return isRetired (job); }));
    ASSERT_EQ (starts.size(), 2u);
    // Only the lower bound is checked. A loaded machine may start the second run later, and that
    // breaks no promise.
    EXPECT_GE (starts[1] - starts[0], delay);
}

TEST (LockfreeThreadPool, PostingWakesAnIdleCommander)
{
    // With nothing listed the commander sleeps without a time limit, so every
    // job here runs and is retired only because posting it woke the pool: the
    // idle worker it was handed to, whose run's end wakes the commander.
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    LockfreeThreadPool pool (1);

    for (int i = 0; i < 20; ++i)
    {
        // The pause gives the commander and the worker time to go to sleep, so that each round
        // tests a wake-up and not a thread that happened to be awake.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        auto& job = *jobs.emplace_back (std::make_unique<FunctionJob> (finishAtOnce()));
        pool.addJob (job);
        ASSERT_TRUE (waitUntil ([&] { return isRetired (job); })) << "job " << i;
    }
}

TEST (LockfreeThreadPool, CommanderSleepsWhileJobsOutnumberIdleWorkers)
{
    HeldJob blocker;
    CountingListener listener;
    std::vector<std::unique_ptr<FunctionJob>> waiting;
    LockfreeThreadPool pool (1);
    pool.addJob (blocker);
    ASSERT_TRUE (blocker.started.wait());

    // Twenty listed jobs and no idle worker: there is work to hand out but nobody to take it, the
    // state in which a careless dispatch loop would keep retrying.
    addListenedJobs (pool, listener, waiting, 20);
    ASSERT_TRUE (waitUntil ([&] { return allListed (listener, waiting); }));

    // Nothing in this process has work while the one worker is held; a
    // dispatcher that spun would use a whole core for the whole time.
    constexpr auto window = std::chrono::milliseconds (300);
    // std::clock counts the processor time of the whole process, so a spinning thread shows up
    // whichever one it is, while the sleeping test thread adds next to nothing.
    const auto cpuBefore = std::clock();
    std::this_thread::sleep_for (window);
    const auto cpuSeconds = static_cast<double> (std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    // For the 300 ms window the limit is 0.15 s. One thread spinning throughout would use about
    // 0.3 s, which leaves room on both sides for a noisy machine.
    EXPECT_LT (cpuSeconds, 0.5 * std::chrono::duration<double> (window).count());

    blocker.released.open();
    EXPECT_TRUE (waitUntil ([&] { return finishedOnce (listener, waiting); }));
}

TEST (LockfreeThreadPool, AJobAddedWhileAWorkerIsIdleStartsWithoutTheCommander)
{
    HeldJob holder;
    tolvin::test::Gate started;
    FunctionJob next (
        [&] (FunctionJob&)
        {
            started.open();
            return false;
        });
    // Two workers are needed: one for the held job, the other idle and ready for the hand-over.
    LockfreeThreadPool pool (2);
    pool.addJob (holder);
    ASSERT_TRUE (holder.started.wait());

    // The commander reads no commands now, so only a hand-over straight to
    // the idle worker can start the job.
    HeldCommander commander (pool, holder);
    pool.addJob (next);
    EXPECT_TRUE (started.wait());
    // The held job must still be running here. Had it ended, the commander would be free and could
    // have started the new job itself, and the test would prove nothing.
    EXPECT_EQ (holder.getState(), Job::stateRunning) << "the job started only once the commander was free";

    EXPECT_TRUE (commander.release());
    EXPECT_TRUE (waitUntil ([&] { return isRetired (next) && pool.getJobCount() == 0; }));
    EXPECT_EQ (next.getRuns(), 1);
}

TEST (LockfreeThreadPool, AJobAddedWhileListedJobsWaitForAWorkerQueuesBehindThem)
{
    HeldJob first;
    HeldJob second;
    CountingListener listener;
    // Priority 0 is the most urgent there is, so the later job, which is given no priority of its
    // own, has no claim to go ahead of this one.
    FunctionJob waiting (finishAtOnce(), 0);
    FunctionJob later (finishAtOnce());
    waiting.setListener (&listener);
    LockfreeThreadPool pool (2);
    pool.addJob (first);
    pool.addJob (second);
    ASSERT_TRUE (first.started.wait());
    ASSERT_TRUE (second.started.wait());
    // Both workers are held by now, so this job can only go into the list and wait there.
    pool.addJob (waiting);
    ASSERT_TRUE (waitUntil ([&] { return listener.addedCount (waiting) == 1; }));

    // A worker frees while the commander is held and the urgent job waits.
    HeldCommander commander (pool, second);
    first.released.open();
    // Waits for stateDone and not for retirement, since the commander is held at this point and
    // does no further work on the finished job.
    ASSERT_TRUE (waitUntil ([&] { return first.getState() == Job::stateDone; }));

    // A job handed straight to the free worker would run within this wait;
    // a correct pool never runs it here.
    pool.addJob (later);
    tolvin::test::pumpMessagesFor (std::chrono::milliseconds (50));
    // Zero runs means the add noticed that a listed job was still waiting, and did not use the
    // free worker to jump the queue.
    EXPECT_EQ (later.getRuns(), 0);

    EXPECT_TRUE (commander.release());
    EXPECT_TRUE (waitUntil ([&] { return pool.getJobCount() == 0; }));
    EXPECT_EQ (waiting.getRuns(), 1);
    EXPECT_EQ (later.getRuns(), 1);
}

TEST (LockfreeThreadPool, EveryJobRunsOnceWhenSeveralThreadsAddInWaves)
{
    // Waves with pauses between them let the pool fall idle, so that adds go
    // straight to workers, to workers another worker takes them from, and
    // through the commander.
    constexpr int adders = 4;
    // Four adders with 20 waves of 50 jobs make 4,000 jobs, all created beforehand so that the
    // adding threads never change the vector.
    constexpr int waves = 20;
    constexpr int jobsPerWave = 50;
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    for (int i = 0; i < adders * waves * jobsPerWave; ++i)
        jobs.push_back (std::make_unique<FunctionJob> (finishAtOnce()));
    LockfreeThreadPool pool (4);

    std::vector<std::thread> threads;
    for (int adder = 0; adder < adders; ++adder)
        threads.emplace_back (
            [&, adder]
            {
                // Each adder walks a range of its own, so the threads share no job and need no
                // lock. Adder 2, for example, starts at 2 * 20 * 50 = 2,000 and stops before
                // 3,000.
                auto next = jobs.begin() + adder * waves * jobsPerWave;
                for (int wave = 0; wave < waves; ++wave)
                {
                    for (int i = 0; i < jobsPerWave; ++i)
                        pool.addJob (**next++);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    for (auto& thread : threads)
        thread.join();

    // Checked only after all adders are joined. Between two waves the count can fall to zero while
    // more jobs are still to come.
    ASSERT_TRUE (waitUntil ([&] { return pool.getJobCount() == 0; }));
    // Counts the jobs that ran exactly once, so that a failure shows how many were lost or run
    // twice and not merely that some were.
    const auto ranOnce = std::count_if (jobs.begin(), jobs.end(), [] (const auto& job) { return job->getRuns() == 1; });
    EXPECT_EQ (ranOnce, static_cast<std::ptrdiff_t> (jobs.size()));
    EXPECT_TRUE (std::all_of (jobs.begin(), jobs.end(), [] (const auto& job) { return isRetired (*job); }));
}

TEST (LockfreeThreadPool, UsesNoProcessorTimeWhileIdleAfterWork)
{
    std::atomic<int> ran { 0 };
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back (std::make_unique<FunctionJob> (
            [&] (FunctionJob&)
            {
                ++ran;
                return false;
            }));
    // One job runs again a few times, so that the commander had timed work too.
    jobs.push_back (std::make_unique<FunctionJob> ([] (FunctionJob& self) { return self.getRuns() < 3; },
                                                   std::numeric_limits<std::uint64_t>::max(),
                                                   std::chrono::milliseconds (5)));
    LockfreeThreadPool pool (4);
    for (auto& job : jobs)
        pool.addJob (*job);
    ASSERT_TRUE (waitUntil ([&] { return pool.getJobCount() == 0; }));
    // The repeating job does not touch this counter, so 200 is the number of the plain jobs. The
    // empty pool also means that its timed runs are over and that no wake-up is still due when the
    // measurement starts.
    EXPECT_EQ (ran, 200);

    // Nothing is listed: a pool thread that spun or polled would show here.
    EXPECT_LT (tolvin::test::processCpuSecondsWhileSleeping (std::chrono::seconds (1)), 0.05);
}

// Where the target job is at the moment its removal is posted.
enum class Placement
{
    notInPool,
    queued,
    running
};

struct RemovalCase
{
    const char* name;
    Placement placement;
    // Zero does not wait at all, a positive number is the longest wait, and -1 waits without
    // limit.
    int timeoutMs;
    // When true, the test lets the job end while the removal is waiting for it; otherwise the job
    // stays held until the removal has answered.
    bool finishesWhileAwaited;
    // True means that the job is out of the pool when the command answers, which is why a job that
    // was never added counts as removed.
    bool expected;
};

TEST (LockfreeThreadPool, RemovesJobsWithinTheirTimeOut)
{
    const RemovalCase cases[] = {
        { "not in the pool", Placement::notInPool, 0, false, true },
        { "queued", Placement::queued, 0, false, true },
        { "running, no time to wait", Placement::running, 0, false, false },
        { "running longer than a 50 ms time-out", Placement::running, 50, false, false },
        { "running, finishing while awaited without limit", Placement::running, -1, true, true },
        { "running, finishing within a long time-out", Placement::running, 60'000, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingListener listener;
        HeldJob blocker;
        HeldJob target;
        target.setListener (&listener);
        LockfreeThreadPool pool (1);

        if (c.placement == Placement::queued)
        {
            // The blocker takes the only worker, and the wait for the listing makes sure that the
            // target is really queued when the removal arrives.
            pool.addJob (blocker);
            ASSERT_TRUE (blocker.started.wait());
            pool.addJob (target);
            ASSERT_TRUE (waitUntil ([&] { return listener.addedCount (target) == 1; }));
        }
        else if (c.placement == Placement::running)
        {
            pool.addJob (target);
            ASSERT_TRUE (target.started.wait());
        }

        // Posted from another thread because the call may block until the target ends, and the
        // test thread has to stay free to open the gate.
        auto outcome =
            std::async (std::launch::async, [&] { return pool.postCommand (removal (target, c.timeoutMs)); });
        if (c.finishesWhileAwaited)
        {
            // The removal asked the job to exit, so it is waiting now.
            ASSERT_TRUE (target.exitSeen.wait());
            target.released.open();
        }
        EXPECT_EQ (outcome.get(), c.expected);

        // A removal that gave up leaves the target running, so the gates are opened in every case;
        // otherwise the waits below would fail and the pool's destruction would wait for the job.
        target.released.open();
        blocker.released.open();

        if (c.placement == Placement::notInPool)
        {
            // A job the pool never held gets no finish report, although its removal succeeded.
            EXPECT_EQ (listener.finishedCount (target), 0);
            continue;
        }

        // The finish is reported once whether the job was taken from the queue, ended during the
        // removal, or went on after the removal had timed out.
        EXPECT_TRUE (waitUntil ([&] { return listener.finishedCount (target) == 1; }));
        // A queued target must leave without having started, so its gate is open only in the
        // running cases.
        EXPECT_EQ (target.started.isOpen(), c.placement == Placement::running);
        EXPECT_TRUE (waitUntil ([&] { return pool.getJobCount() == 0; }));
    }
}

TEST (LockfreeThreadPool, RemovesMatchingJobs)
{
    struct MatchCase
    {
        const char* name;
        // Passes a null selector, which matches the running job too; otherwise only the first two
        // queued jobs are picked.
        bool everyJob;
        int timeoutMs;
        bool expected;
        bool removesRunning;
    };

    // The running job only sees its exit request; it is held until the
    // removal has answered.
    const MatchCase cases[] = {
        { "queued ones at once, even without time to wait", false, 0, true, false },
        { "all but the running one when it cannot wait", true, 0, false, false },
        { "all, waiting for the running one", true, -1, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingListener listener;
        HeldJob running;
        running.setListener (&listener);
        std::vector<std::unique_ptr<FunctionJob>> queued;
        LockfreeThreadPool pool (1);
        pool.addJob (running);
        ASSERT_TRUE (running.started.wait());

        addListenedJobs (pool, listener, queued, 3);
        ASSERT_TRUE (waitUntil ([&] { return allListed (listener, queued); }));

        // The third queued job is left out on purpose, so that its later run shows that the
        // selector spared it.
        const SelectJobs firstTwo ({ queued[0].get(), queued[1].get() });
        auto outcome = std::async (
            std::launch::async,
            [&] { return pool.postCommand (removalOfMatches (c.everyJob ? nullptr : &firstTwo, c.timeoutMs)); });
        if (c.removesRunning)
        {
            ASSERT_TRUE (running.exitSeen.wait());
            running.released.open();
        }
        EXPECT_EQ (outcome.get(), c.expected);

        running.released.open();
        ASSERT_TRUE (waitUntil ([&] { return pool.getJobCount() == 0; }));

        EXPECT_EQ (queued[0]->getRuns(), 0);
        EXPECT_EQ (queued[1]->getRuns(), 0);
        // Removed jobs never run. The third one runs once if the selector passed it over, and not
        // at all if every job was to go, even where the answer was false because of the running
        // job.
        EXPECT_EQ (queued[2]->getRuns(), c.everyJob ? 0 : 1);
        // A job removed before its first run still gets its finish report, exactly like one that
        // ran.
        EXPECT_TRUE (finishedOnce (listener, queued));
        EXPECT_EQ (listener.finishedCount (running), 1);
    }
}

TEST (LockfreeThreadPool, LogsAndRetiresAThrowingJobAndCarriesOn)
{
    struct ThrowCase
    {
        const char* name;
        std::function<void()> fail;
        std::string expectedLine;
    };

    // The first case has a message to log. The second throws an int, which carries none, so the
    // log line falls back to a fixed text.
    const ThrowCase cases[] = {
        { "a standard exception", [] { throw std::runtime_error ("disk gone"); },
          "ThreadPoolJob: Exception: disk gone" },
        { "anything else", [] { throw 42; }, "ThreadPoolJob: Exception: (unknown)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const tolvin::test::LogCapture log (tolvin::getGeneralLogger());
        CountingListener listener;

        // It would run again if it returned.
        FunctionJob thrower (
            [&] (FunctionJob&)
            {
                c.fail();
                return true;
            });
        FunctionJob next (finishAtOnce());
        thrower.setListener (&listener);
        next.setListener (&listener);
        // With a single worker, the second job can run only if the exception neither ended the
        // worker nor left it stuck.
        LockfreeThreadPool pool (1);
        pool.addJob (thrower);
        pool.addJob (next);

        ASSERT_TRUE (
            waitUntil ([&] { return listener.finishedCount (thrower) == 1 && listener.finishedCount (next) == 1; }));
        EXPECT_EQ (thrower.getRuns(), 1);
        EXPECT_TRUE (isRetired (thrower));
        EXPECT_EQ (next.getRuns(), 1);
        EXPECT_TRUE (tolvin::test::holdsWarning (log, c.expectedLine));
    }
}

TEST (LockfreeThreadPool, RefusesCommandsBeyondTheRingWhileTheCommanderIsBusy)
{
    HeldJob blocker;
    std::atomic<int> ran { 0 };
    std::vector<std::unique_ptr<FunctionJob>> jobs;
    LockfreeThreadPool pool (1);
    pool.addJob (blocker);
    ASSERT_TRUE (blocker.started.wait());

    // The commander has already taken the removal out of the ring when this returns, so the whole
    // ring is free for the adds below. The only worker is held as well, so no add can bypass the
    // ring by going straight to an idle worker.
    HeldCommander commander (pool, blocker);

    // Runs to commandCapacity inclusive, which makes one job more than the ring holds; that last
    // one is the job to be refused.
    for (std::size_t i = 0; i <= LockfreeThreadPool::commandCapacity; ++i)
        jobs.push_back (std::make_unique<FunctionJob> (
            [&] (FunctionJob&)
            {
                ++ran;
                return false;
            }));

    for (std::size_t i = 0; i < LockfreeThreadPool::commandCapacity; ++i)
        ASSERT_EQ (pool.tryAddJob (*jobs[i]), LockfreeThreadPool::TryAddResult::queued) << "command " << i + 1;

    auto& refused = *jobs.back();
    EXPECT_EQ (pool.tryAddJob (refused), LockfreeThreadPool::TryAddResult::ringFullOrBusy);
    // A refused job still counts as retired, so its owner has no later retirement to wait for.
    EXPECT_TRUE (isRetired (refused));
    EXPECT_FALSE (pool.tryPostCommand (removal (refused, 0)));

    EXPECT_TRUE (commander.release());
    // All accepted jobs run once the commander is free, which shows that a full ring loses nothing
    // it has taken.
    EXPECT_TRUE (waitUntil ([&] { return ran == static_cast<int> (LockfreeThreadPool::commandCapacity); }));
    EXPECT_TRUE (waitUntil ([&] { return pool.getJobCount() == 0; }));
    EXPECT_EQ (refused.getRuns(), 0);
}

TEST (LockfreeThreadPool, DestructionRetiresEveryListedJobOnce)
{
    CountingListener listener;
    HeldJob blocker;
    blocker.setListener (&listener);
    std::vector<std::unique_ptr<FunctionJob>> queued;
    // Kept outside the block because the pool's destructor waits for the held job: this thread
    // opens the gate in the meantime and is joined after the pool is gone.
    std::thread releaser;

    {
        LockfreeThreadPool pool (1);
        pool.addJob (blocker);
        ASSERT_TRUE (blocker.started.wait());

        addListenedJobs (pool, listener, queued, 5);
        ASSERT_TRUE (waitUntil ([&] { return allListed (listener, queued); }));

        // The held job stops when the pool asks it to exit.
        releaser = std::thread (
            [&]
            {
                blocker.exitSeen.wait();
                blocker.released.open();
            });
    }
    releaser.join();

    EXPECT_EQ (listener.finishedCount (blocker), 1);
    EXPECT_TRUE (isRetired (blocker));
    // Jobs still queued at destruction are retired and reported like the rest, but they are never
    // started.
    for (const auto& job : queued)
    {
        EXPECT_EQ (listener.finishedCount (*job), 1);
        EXPECT_EQ (job->getRuns(), 0);
        EXPECT_TRUE (isRetired (*job));
    }
}

TEST (LockfreeThreadPool, DestructionAsksAJobHandedStraightToAWorkerToExit)
{
    CountingListener listener;
    HeldJob running;
    running.setListener (&listener);
    std::thread releaser;

    {
        // Once a first job is retired the commander sleeps, and nothing wakes
        // it to list the next job that goes straight to the idle worker.
        FunctionJob first (finishAtOnce());
        // Declared after the first job and before the end of the block, so the pool is destroyed
        // while that job still exists.
        LockfreeThreadPool pool (1);
        pool.addJob (first);
        ASSERT_TRUE (waitUntil ([&] { return isRetired (first); }));
        pool.addJob (running);
        ASSERT_TRUE (running.started.wait());

        releaser = std::thread (
            [&]
            {
                running.exitSeen.wait();
                running.released.open();
            });
    }
    releaser.join();

    // The destructor has to find a job that the commander may never have listed. If it missed the
    // job, the exit request would not come and the gate would stay shut.
    EXPECT_TRUE (running.exitSeen.isOpen());
    EXPECT_EQ (listener.finishedCount (running), 1);
    EXPECT_TRUE (isRetired (running));
}
} // namespace
