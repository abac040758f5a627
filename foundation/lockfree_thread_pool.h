#pragma once

#include "foundation/spin_guarded_ring.h"
#include "foundation/wake_event.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <memory_resource>
#include <set>
#include <vector>

namespace tolvin
{
/** Runs jobs on a fixed set of "PoolWorker" threads. One dispatcher thread,
    "PoolCommander", owns all bookkeeping: it takes commands from a bounded ring,
    keeps the jobs sorted by priority, hands ready jobs to idle workers, queues
    again the jobs that want to run again and retires finished ones. A job
    added while a worker is idle and no listed job waits goes to that worker
    at once. Adding a job takes no lock and allocates nothing on the caller's
    side. */
class LockfreeThreadPool : private juce::Thread
{
public:
    /** A unit of work. The pool holds a job by pointer; its owner keeps it
        alive until it is retired (or removed) and decides, through its
        listener, what happens to it then. */
    class Job
    {
    public:
        /** The job's place in its life; the numbers are fixed. */
        enum State : std::uint32_t
        {
            stateNew = 0,
            stateQueued = 1,
            stateRunning = 2,
            /** Its run ended; it waits to be retired. */
            stateDone = 3,
            stateRetired = 4
        };

        /** Told when a pool takes the job into its list and when it retires
            it. Both calls come from the pool's commander thread. */
        class Listener
        {
        public:
            /** The pool listed the job. */
            virtual void jobAdded (Job& job) = 0;
            /** The pool retired the job and no longer refers to it; the
                listener may delete it here. */
            virtual void jobFinished (Job& job) = 0;
            virtual ~Listener() = default;
        };

        Job() = default;

        /** Does one turn of the work on a worker thread; true asks to run again. */
        virtual bool run() = 0;

        /** The monotonic time in nanoseconds from which the job wants to run
            again, asked with the current time; by default at once. Asked on
            the pool's threads, and on the adding thread when an add finds an
            idle worker. */
        virtual std::int64_t getNextRunTime (std::int64_t now) { return now; }

        /** Smaller values run first; by default the lowest priority. Asked when
            the job enters a pool's list, which may be while its first run is
            under way; it must not change while the job is listed. */
        virtual std::uint64_t getPriority() { return std::numeric_limits<std::uint64_t>::max(); }

        virtual ~Job() = default;

        /** Sets the listener; not owned, may be null. */
        void setListener (Listener* newListener) noexcept { listener.store (newListener, std::memory_order_release); }
        /** The listener, or null. */
        Listener* getListener() const noexcept { return listener.load (std::memory_order_acquire); }

        /** The current state. */
        State getState() const noexcept { return static_cast<State> (state.load (std::memory_order_acquire)); }

        /** Asks the job to return from its run soon; a queued job with this set
            is dispatched at once so that it can finish. */
        void requestExit() noexcept { exitRequested.store (true, std::memory_order_release); }
        /** True once an exit was requested; run should then return soon. */
        bool shouldExit() const noexcept { return exitRequested.load (std::memory_order_acquire); }

        Job (const Job&) = delete;
        Job& operator= (const Job&) = delete;

    private:
        friend class LockfreeThreadPool;

        std::atomic<Listener*> listener { nullptr };
        std::atomic<std::uint32_t> state { stateNew };
        std::atomic<bool> exitRequested { false };

        // Commander thread only: whether the job is in the list, and the
        // priority it was listed under.
        bool listed = false;
        std::uint64_t listedPriority = 0;
    };

    /** Chooses the jobs that a remove-matching command removes. */
    class JobSelector
    {
    public:
        /** True when the job is to be removed; called on the commander thread. */
        virtual bool matches (const Job& job) const = 0;
        virtual ~JobSelector() = default;
    };

    /** One request to the commander thread. */
    struct Command
    {
        enum Kind : std::int32_t
        {
            addJob = 0,
            removeJob = 1,
            /** Removes what the selector matches; a null selector matches every job. */
            removeMatchingJobs = 2
        };

        /** The job of an add or remove-job command. */
        Job* job = nullptr;
        /** The selector of a remove-matching command; not owned. */
        const JobSelector* selector = nullptr;
        /** Receives a removal's outcome; null when nobody waits. */
        std::promise<bool>* promise = nullptr;
        /** How long a removal may wait for a running job; negative waits without limit. */
        std::int32_t timeoutMs = -1;
        Kind kind = addJob;
        /** Monotonic nanoseconds when the command was posted; set by the pool. */
        std::int64_t postedAt = 0;
    };

    /** The outcome of tryAddJob; the numbers are fixed. */
    enum class TryAddResult : int
    {
        queued = 0,
        alreadyQueuedOrRunning = 1,
        ringFullOrBusy = 2
    };

    /** How many commands can wait in the ring at once. */
    static constexpr std::size_t commandCapacity = 1024;

    /** Starts the given number of worker threads (none when negative) and the commander thread. */
    explicit LockfreeThreadPool (int numWorkers);

    /** Stops the threads, answers every command still waiting and retires
        every listed job (see the class notes in the source). */
    ~LockfreeThreadPool() override;

    /** Posts the command, retrying while the ring is full or busy. An add
        returns true at once; a removal blocks until the commander answers and
        returns its outcome (true: the job, or every matching job, was retired
        in time or was not in the pool). Never call a removal from a pool thread. */
    bool postCommand (Command command);

    /** One attempt to post the command; false when the ring is full or busy.
        Never blocks; a removal's outcome goes to the command's promise. */
    bool tryPostCommand (Command command);

    /** Queues a new or retired job: returns the job's state and does nothing
        when it is queued, running or done; otherwise sets it queued, clears its
        exit request and posts it (retrying while the ring is full); returns 1. */
    std::uint32_t addJob (Job& job);

    /** Queues a new, done or retired job with one attempt; never blocks. */
    TryAddResult tryAddJob (Job& job);

    /** Jobs added and not yet retired. */
    std::int64_t getJobCount() const noexcept { return jobCount.load (std::memory_order_acquire); }

    /** Jobs whose run ended and that wait to be retired. */
    std::int64_t getDoneCount() const noexcept { return doneCount.load (std::memory_order_acquire); }

    /** The monotonic clock of getNextRunTime, in nanoseconds. */
    static std::int64_t now() noexcept;

private:
    class WorkerThread;

    struct ListEntry
    {
        std::uint64_t priority;
        Job* job;
    };

    struct ListOrder
    {
        bool operator() (const ListEntry& a, const ListEntry& b) const noexcept
        {
            return a.priority != b.priority ? a.priority < b.priority : std::less<Job*>() (a.job, b.job);
        }
    };

    using JobList = std::pmr::set<ListEntry, ListOrder>;

    /** Where the next search for a ready job starts: at the first job, or
        behind the key of the job taken last. */
    struct JobCursor
    {
        bool atStart = true;
        ListEntry key {};
    };

    struct Selection
    {
        Job* job = nullptr;
        std::int64_t retryAfterNs = 0;
    };

    enum class DispatchOutcome
    {
        workersBusy,
        nothingReady,
        dispatched
    };

    void run() override;
    void runPass();
    void handleCommand (const Command& command);
    void handleAdd (Job& job);
    void handleRemove (const Command& command);
    void handleRemoveMatching (const Command& command);
    void processPendingRemovals (std::int64_t passStart);
    void retireDoneJobs();
    bool retire (Job& job, bool onlyWhenDone);
    DispatchOutcome dispatch (std::int64_t wakeAtPassStart);
    Selection selectNextJob (std::int64_t time);
    // The commander's choice: the next idle worker in turn, reserved.
    WorkerThread* reserveIdleWorker();
    // An adder's: an idle worker reserved for the job when it may go straight there.
    WorkerThread* reserveWorkerFor (Job& job);
    bool postAdd (Job& job, bool retryWhileFull);
    void nudgeAnotherIdleWorker (const WorkerThread& chosen);
    void lowerNextWakeTime (std::int64_t time) noexcept;
    void pollWait (std::int64_t timeoutNs);
    void idleWait (std::int64_t timeoutNs);
    bool enqueue (Command& command, bool retryWhileFull);

    // Called by a worker when a run of the job has ended.
    void jobRunEnded (Job& job, bool runAgain);

    static void complete (const Command& command, bool outcome);

    SpinGuardedRing<Command, commandCapacity + 1> ring;
    std::unique_ptr<SpinGuardedRing<Command, commandCapacity + 1>::DrainBuffer> drained;

    // Commander thread only (and the destructor once the commander stopped).
    std::pmr::unsynchronized_pool_resource listMemory;
    JobList jobs { &listMemory };
    std::vector<Command> pendingRemovals;
    std::vector<Job*> matchedJobs;
    std::vector<Job*> dispatchedJobs;
    JobCursor jobCursor;
    std::size_t workerCursor = 0;
    bool jobsAddedDuringPass = false;
    bool signalSeenDuringPass = false;

    std::atomic<std::int64_t> jobCount { 0 };
    std::atomic<std::int64_t> doneCount { 0 };
    std::atomic<std::int64_t> nextWakeTime { std::numeric_limits<std::int64_t>::min() };
    // Set by the commander while listed jobs may be ready with no worker to
    // take them; adders then hand nothing straight to a worker.
    std::atomic<bool> jobsWaitForWorkers { false };
    WakeEvent commanderWake;

    const int numWorkers;
    // Made in the constructor and unchanged until destruction.
    std::vector<std::unique_ptr<WorkerThread>> workers;

    JUCE_DECLARE_NON_COPYABLE (LockfreeThreadPool)
};
} // namespace tolvin
