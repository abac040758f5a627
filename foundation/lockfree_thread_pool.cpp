#include "foundation/lockfree_thread_pool.h"

#include "foundation/crash_handler.h"
#include "foundation/logging.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

// How the pool works: producers push commands into the ring and signal the
// commander. Each commander pass drains the ring, answers removals, retires
// finished jobs and hands ready jobs to idle workers; workers signal the
// commander whenever a run ends. The commander sleeps only when it has nothing
// to do: without limit while no job is listed, otherwise until the next timed
// job is due or a signal arrives, at most 5 ms, so that jobs whose run time
// changes on its own are still served promptly.
//
// A job added while an idle worker waits and no listed job waits for a worker
// goes straight to that worker: the adder claims the worker, posts the add and
// hands the job over, so the job starts after one wake-up instead of two (the
// commander's, then the worker's). The add does not wake the commander; it
// reads the add at its next pass, at the latest when the run ends, lists the
// job, finding it running or done, and treats it as dispatched. Handing over
// only when no listed job waits keeps the order of priorities and lets no new
// job overtake older ones; the adder asks the job's run time, as the
// commander would, before it hands it over.
//
// An idle worker takes a job handed to another worker that has not started
// it yet, so a job starts on the first of them that runs: the worker that
// received it, another that ended a run, or a second idle worker that an
// adder woke along with the first.
//
// Destruction, in order: stop the commander; ask every listed job and every
// job a worker holds to exit; stop the workers (each finishes the job it
// holds); handle what is left in the ring as the commander would; answer the
// pending removals; retire every job still listed, calling jobFinished once
// for each.

namespace tolvin
{
namespace
{
    constexpr std::int64_t nanosecondsPerMillisecond = 1'000'000;
    // The longest sleep of the commander while jobs are listed.
    constexpr std::int64_t longestListedWaitNs = 5 * nanosecondsPerMillisecond;
    // A search for a ready job never waits longer than this for a timed job.
    constexpr std::int64_t searchHintNs = 500 * nanosecondsPerMillisecond;
    // Timed jobs are looked at again no sooner than this.
    constexpr std::int64_t shortestRetryNs = 1 * nanosecondsPerMillisecond;
    // Each pass spends at most this long on removals waiting for running jobs.
    constexpr std::int64_t pendingRemovalWindowNs = 10 * nanosecondsPerMillisecond;
    constexpr std::int64_t removalPollNs = 2 * nanosecondsPerMillisecond;
    constexpr std::int64_t withoutLimit = -1;

    bool hasTimedOut (std::int32_t timeoutMs, std::int64_t since, std::int64_t time) noexcept
    {
        return timeoutMs >= 0 && time - since >= static_cast<std::int64_t> (timeoutMs) * nanosecondsPerMillisecond;
    }
} // namespace

//==============================================================================
class LockfreeThreadPool::WorkerThread final : public juce::Thread
{
public:
    explicit WorkerThread (LockfreeThreadPool& owner) : juce::Thread ("PoolWorker"), pool (owner) {}

    ~WorkerThread() override { stop(); }

    /** True while the worker holds no job and nobody has claimed it. */
    bool isIdle() const noexcept { return current.load (std::memory_order_acquire) == nullptr; }

    /** Claims an idle worker for a job that the caller hands over next; false
        when it holds a job or another thread claimed it first. Any thread. */
    bool tryReserve() noexcept
    {
        Job* expected = nullptr;
        return current.compare_exchange_strong (expected, &reservedMark, std::memory_order_acq_rel);
    }

    /** Hands the job to the worker that the caller reserved; the job's state
        says running already. */
    void assign (Job& job) noexcept
    {
        current.store (&job, std::memory_order_release);
        wake.signal();
    }

    /** Gives a reservation back without a job; the worker sleeps on. */
    void cancelReservation() noexcept { current.store (nullptr, std::memory_order_release); }

    /** Wakes the worker, so that it may take a job handed to another. */
    void nudge() noexcept { wake.signal(); }

    /** Asks the job the worker holds to return soon and the thread to end
        once it holds none, without waiting for it. Only once nothing hands
        the worker jobs any more. */
    void requestStop() noexcept
    {
        // The commander may not have listed a job handed straight over, so
        // the job is asked here rather than through the list.
        if (auto* const held = current.load (std::memory_order_acquire); isJob (held))
            held->requestExit();
        if (auto* const job = running.load (std::memory_order_acquire))
            job->requestExit();

        signalThreadShouldExit();
        wake.signal();
    }

    /** Asks the thread to end and waits until it has. */
    void stop()
    {
        requestStop();
        stopThread (-1);
    }

private:
    /** What a worker holds in place of a job while it is claimed or running; never run. */
    class Mark final : public Job
    {
    public:
        bool run() override { return false; }
    };

    // Claimed for a job on its way.
    static inline Mark reservedMark;
    // Running a job.
    static inline Mark runningMark;

    static bool isJob (const Job* held) noexcept
    {
        return held != nullptr && held != &reservedMark && held != &runningMark;
    }

    void run() override
    {
        giveThreadACrashStack();
        // A job handed over is always run, by this worker or by one that takes
        // it first, even when the thread is asked to end, so that no job is
        // left marked running; a reserved worker waits for the job on its way.
        for (;;)
        {
            auto* held = current.load (std::memory_order_acquire);
            if (isJob (held))
            {
                if (current.compare_exchange_strong (held, &runningMark, std::memory_order_acq_rel))
                    execute (*held);
                continue;
            }

            if (held == nullptr)
            {
                if (auto* const job = takeUnstartedJobOfAnother())
                {
                    execute (*job);
                    continue;
                }

                if (isIdle() && threadShouldExit())
                    return;
            }

            wake.wait();
        }
    }

    /** Takes a job handed to another worker that has not started it yet and
        claims this worker for it; null when there is none. */
    Job* takeUnstartedJobOfAnother() noexcept
    {
        for (const auto& other : pool.workers)
        {
            // This worker is claimed only once there is a job to take, so that
            // its looking hides it from nobody who has a job for it.
            auto* held = other->current.load (std::memory_order_acquire);
            if (other.get() == this || ! isJob (held) || ! tryReserve())
                continue;

            if (other->current.compare_exchange_strong (held, nullptr, std::memory_order_acq_rel))
            {
                current.store (&runningMark, std::memory_order_release);
                return held;
            }
            cancelReservation();
        }
        return nullptr;
    }

    void execute (Job& job)
    {
        bool runAgain = false;
        running.store (&job, std::memory_order_release);

        try
        {
            runAgain = job.run();
        }
        catch (const std::exception& e)
        {
            log (LoggerId::general, logWarn, "ThreadPoolJob: Exception: {}", e.what());
        }
        catch (...)
        {
            logWarning (LoggerId::general, "ThreadPoolJob: Exception: (unknown)");
        }

        running.store (nullptr, std::memory_order_release);
        current.store (nullptr, std::memory_order_release);
        pool.jobRunEnded (job, runAgain);
    }

    LockfreeThreadPool& pool;
    // Null while idle, else a mark or a job handed over and not started yet.
    std::atomic<Job*> current { nullptr };
    // The job whose run is under way; null between runs.
    std::atomic<Job*> running { nullptr };
    WakeEvent wake;
};

//==============================================================================
LockfreeThreadPool::LockfreeThreadPool (int numberOfWorkers)
    : juce::Thread ("PoolCommander"),
      drained (std::make_unique<SpinGuardedRing<Command, commandCapacity + 1>::DrainBuffer>()),
      numWorkers (std::max (numberOfWorkers, 0))
{
    // The list is complete before any thread starts, since adders and idle
    // workers look through it; it does not change until destruction.
    workers.reserve (static_cast<std::size_t> (numWorkers));
    for (int i = 0; i < numWorkers; ++i)
        workers.push_back (std::make_unique<WorkerThread> (*this));
    for (auto& worker : workers)
        worker->startThread();

    // Each worker holds at most one job, and its last one may wait to be looked at.
    dispatchedJobs.reserve (2 * workers.size() + 1);

    startThread();
}

LockfreeThreadPool::~LockfreeThreadPool()
{
    signalThreadShouldExit();
    commanderWake.signal();
    stopThread (-1);

    for (const auto& entry : jobs)
        entry.job->requestExit();

    for (auto& worker : workers)
        worker->requestStop();
    for (auto& worker : workers)
        worker->stop();

    const auto count = ring.drain (*drained);
    for (std::size_t i = 0; i < count; ++i)
        handleCommand ((*drained)[i]);

    processPendingRemovals (now());

    while (! jobs.empty())
        retire (*jobs.begin()->job, false);

    workers.clear();
}

std::int64_t LockfreeThreadPool::now() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

//==============================================================================
bool LockfreeThreadPool::enqueue (Command& command, bool retryWhileFull)
{
    const bool adds = command.kind == Command::addJob;

    if (adds)
        jobCount.fetch_add (1, std::memory_order_acq_rel);
    else
        command.postedAt = now();

    bool pushed = ring.tryPush (command);
    while (! pushed && retryWhileFull)
    {
        std::this_thread::yield();
        pushed = ring.tryPush (command);
    }

    if (! pushed && adds)
        jobCount.fetch_sub (1, std::memory_order_acq_rel);
    return pushed;
}

bool LockfreeThreadPool::postCommand (Command command)
{
    std::promise<bool> answer;
    std::future<bool> outcome;
    const bool waits = command.kind != Command::addJob;

    if (waits)
    {
        command.promise = &answer;
        outcome = answer.get_future();
    }

    enqueue (command, true);
    commanderWake.signal();
    return waits ? outcome.get() : true;
}

bool LockfreeThreadPool::tryPostCommand (Command command)
{
    if (! enqueue (command, false))
        return false;

    commanderWake.signal();
    return true;
}

std::uint32_t LockfreeThreadPool::addJob (Job& job)
{
    auto state = job.state.load (std::memory_order_acquire);
    for (;;)
    {
        if (state == Job::stateQueued || state == Job::stateRunning || state == Job::stateDone)
            return state;

        if (job.state.compare_exchange_weak (state, Job::stateQueued, std::memory_order_acq_rel))
            break;
    }

    job.exitRequested.store (false, std::memory_order_release);
    postAdd (job, true);
    return Job::stateQueued;
}

LockfreeThreadPool::TryAddResult LockfreeThreadPool::tryAddJob (Job& job)
{
    job.exitRequested.store (false, std::memory_order_release);

    auto state = job.state.load (std::memory_order_acquire);
    for (;;)
    {
        if (state == Job::stateQueued || state == Job::stateRunning)
            return TryAddResult::alreadyQueuedOrRunning;

        if (job.state.compare_exchange_weak (state, Job::stateQueued, std::memory_order_acq_rel))
            break;
    }

    if (state == Job::stateDone)
    {
        // A done job is still listed: queued again, the commander picks it up
        // where it is, and it keeps its one place in the job count.
        doneCount.fetch_sub (1, std::memory_order_acq_rel);
        lowerNextWakeTime (now());
        commanderWake.signal();
        return TryAddResult::queued;
    }

    if (postAdd (job, false))
        return TryAddResult::queued;

    job.state.store (Job::stateRetired, std::memory_order_release);
    return TryAddResult::ringFullOrBusy;
}

bool LockfreeThreadPool::postAdd (Job& job, bool retryWhileFull)
{
    // The job is queued and unknown to the commander until the add is read,
    // so only this thread looks at it now.
    auto* const worker = reserveWorkerFor (job);
    if (worker != nullptr)
        job.state.store (Job::stateRunning, std::memory_order_release);

    Command command;
    command.job = &job;
    command.kind = Command::addJob;
    const bool posted = enqueue (command, retryWhileFull);

    if (worker == nullptr)
    {
        if (posted)
            commanderWake.signal();
        return posted;
    }

    // The commander is not woken for a job handed straight over: waking it
    // too slows the worker's start, and the worker wakes it when the run ends.
    if (! posted)
    {
        worker->cancelReservation();
        return false;
    }

    worker->assign (job);
    nudgeAnotherIdleWorker (*worker);
    return true;
}

void LockfreeThreadPool::nudgeAnotherIdleWorker (const WorkerThread& chosen)
{
    // On a busy machine a woken thread may wait long for a processor; of two
    // woken workers the first to run takes the job.
    const auto other = std::find_if (workers.begin(), workers.end(),
                                     [&] (const auto& w) { return w.get() != &chosen && w->isIdle(); });
    if (other != workers.end())
        (*other)->nudge();
}

LockfreeThreadPool::WorkerThread* LockfreeThreadPool::reserveWorkerFor (Job& job)
{
    if (jobsWaitForWorkers.load (std::memory_order_acquire))
        return nullptr;

    const auto idle = std::find_if (workers.begin(), workers.end(), [] (const auto& w) { return w->isIdle(); });
    if (idle == workers.end())
        return nullptr;

    const auto time = now();
    if (job.getNextRunTime (time) > time)
        return nullptr;

    for (auto it = idle; it != workers.end(); ++it)
        if ((*it)->tryReserve())
            return it->get();
    return nullptr;
}

//==============================================================================
void LockfreeThreadPool::run()
{
    giveThreadACrashStack();
    while (! threadShouldExit())
        runPass();
}

void LockfreeThreadPool::runPass()
{
    const auto passStart = now();
    const auto wakeAtPassStart = nextWakeTime.load (std::memory_order_acquire);
    auto wake = wakeAtPassStart;
    jobsAddedDuringPass = false;
    signalSeenDuringPass = false;

    const auto count = ring.drain (*drained);
    for (std::size_t i = 0; i < count; ++i)
        handleCommand ((*drained)[i]);

    if (jobsAddedDuringPass)
        wake = passStart;

    processPendingRemovals (passStart);
    retireDoneJobs();

    if (passStart < wake)
    {
        idleWait (std::min (wake - passStart, longestListedWaitNs));
    }
    else if (jobs.empty())
    {
        jobsWaitForWorkers.store (false, std::memory_order_release);
        idleWait (withoutLimit);
    }
    else
    {
        // Until a pass finds a worker with nothing ready for it, ready jobs
        // may be waiting, and adders leave the workers to the commander.
        const auto outcome = dispatch (wakeAtPassStart);
        jobsWaitForWorkers.store (outcome != DispatchOutcome::nothingReady, std::memory_order_release);
        if (outcome == DispatchOutcome::workersBusy)
            idleWait (longestListedWaitNs);
    }
}

void LockfreeThreadPool::pollWait (std::int64_t timeoutNs)
{
    if (commanderWake.wait (std::chrono::nanoseconds (timeoutNs)))
        signalSeenDuringPass = true;
}

void LockfreeThreadPool::idleWait (std::int64_t timeoutNs)
{
    // A signal taken by a wait earlier in this pass may stand for work that
    // the pass has not seen yet, so the next pass starts at once.
    if (! signalSeenDuringPass)
        commanderWake.wait (std::chrono::nanoseconds (timeoutNs));
}

void LockfreeThreadPool::lowerNextWakeTime (std::int64_t time) noexcept
{
    auto current = nextWakeTime.load (std::memory_order_relaxed);
    while (
        time < current
        && ! nextWakeTime.compare_exchange_weak (current, time, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

//==============================================================================
void LockfreeThreadPool::handleCommand (const Command& command)
{
    switch (command.kind)
    {
        case Command::addJob:
            if (command.job != nullptr)
                handleAdd (*command.job);
            break;
        case Command::removeJob: handleRemove (command); break;
        case Command::removeMatchingJobs: handleRemoveMatching (command); break;
    }
}

void LockfreeThreadPool::handleAdd (Job& job)
{
    // Only a job that is not listed yet takes a place: a queued one, or one
    // handed straight to a worker, which is running or done by now. Any other
    // add gives back the place its post took in the job count.
    const auto state = job.getState();
    if (job.listed || state == Job::stateNew || state == Job::stateRetired)
    {
        jobCount.fetch_sub (1, std::memory_order_acq_rel);
        return;
    }

    if (auto* listener = job.getListener())
        listener->jobAdded (job);

    job.listedPriority = job.getPriority();
    job.listed = true;
    jobs.insert ({ job.listedPriority, &job });
    jobsAddedDuringPass = true;

    if (state == Job::stateQueued)
        return;

    // A job handed straight over is dispatched already; the one that is done
    // already is retired at once, so that the list of dispatched jobs stays
    // as short as the workers are many.
    if (! retire (job, true))
        dispatchedJobs.push_back (&job);
}

void LockfreeThreadPool::handleRemove (const Command& command)
{
    if (command.job == nullptr || ! command.job->listed)
    {
        complete (command, true);
        return;
    }

    command.job->requestExit();
    pendingRemovals.push_back (command);
}

void LockfreeThreadPool::processPendingRemovals (std::int64_t passStart)
{
    while (! pendingRemovals.empty())
    {
        const auto time = now();

        for (auto i = pendingRemovals.size(); i-- > 0;)
        {
            if (i >= pendingRemovals.size())
                continue;

            const auto removal = pendingRemovals[i];
            if (removal.job->getState() != Job::stateRunning)
            {
                // Answers this removal and any other one waiting for the same job.
                retire (*removal.job, false);
            }
            else if (hasTimedOut (removal.timeoutMs, removal.postedAt, time))
            {
                pendingRemovals.erase (pendingRemovals.begin() + static_cast<std::ptrdiff_t> (i));
                complete (removal, false);
            }
        }

        if (pendingRemovals.empty() || now() - passStart >= pendingRemovalWindowNs)
            return;

        pollWait (removalPollNs);
    }
}

void LockfreeThreadPool::handleRemoveMatching (const Command& command)
{
    matchedJobs.clear();
    for (const auto& entry : jobs)
    {
        if (command.selector == nullptr || command.selector->matches (*entry.job))
        {
            entry.job->requestExit();
            matchedJobs.push_back (entry.job);
        }
    }

    const auto start = now();
    for (;;)
    {
        for (auto i = matchedJobs.size(); i-- > 0;)
        {
            if (matchedJobs[i]->getState() != Job::stateRunning)
            {
                retire (*matchedJobs[i], false);
                matchedJobs[i] = matchedJobs.back();
                matchedJobs.pop_back();
            }
        }

        if (matchedJobs.empty())
        {
            complete (command, true);
            return;
        }

        if (hasTimedOut (command.timeoutMs, start, now()))
        {
            complete (command, false);
            return;
        }

        pollWait (removalPollNs);
    }
}

void LockfreeThreadPool::retireDoneJobs()
{
    // Only dispatched jobs can become done, so only they are looked at.
    for (auto i = dispatchedJobs.size(); i-- > 0;)
    {
        auto& job = *dispatchedJobs[i];
        const auto state = job.getState();

        if (state == Job::stateRunning)
            continue;

        if (state == Job::stateDone && retire (job, true))
            continue;

        dispatchedJobs[i] = dispatchedJobs.back();
        dispatchedJobs.pop_back();
    }
}

bool LockfreeThreadPool::retire (Job& job, bool onlyWhenDone)
{
    // Once its state says retired, the owner may delete the job, so everything
    // needed from it is read, and its list mark cleared, before that.
    auto* const listener = job.getListener();
    const ListEntry entry { job.listedPriority, &job };
    job.listed = false;

    if (onlyWhenDone)
    {
        auto expected = static_cast<std::uint32_t> (Job::stateDone);
        if (! job.state.compare_exchange_strong (expected, Job::stateRetired, std::memory_order_acq_rel))
        {
            job.listed = true;
            return false;
        }
        doneCount.fetch_sub (1, std::memory_order_acq_rel);
    }
    else if (job.state.exchange (Job::stateRetired, std::memory_order_acq_rel) == Job::stateDone)
    {
        doneCount.fetch_sub (1, std::memory_order_acq_rel);
    }

    if (jobs.erase (entry) > 0)
        jobCount.fetch_sub (1, std::memory_order_acq_rel);

    if (const auto found = std::find (dispatchedJobs.begin(), dispatchedJobs.end(), entry.job);
        found != dispatchedJobs.end())
    {
        *found = dispatchedJobs.back();
        dispatchedJobs.pop_back();
    }

    if (listener != nullptr)
        listener->jobFinished (job);

    // The removals are answered last: their callers may delete the job.
    for (auto i = pendingRemovals.size(); i-- > 0;)
    {
        if (pendingRemovals[i].job == entry.job)
        {
            const auto removal = pendingRemovals[i];
            pendingRemovals.erase (pendingRemovals.begin() + static_cast<std::ptrdiff_t> (i));
            complete (removal, true);
        }
    }

    return true;
}

void LockfreeThreadPool::complete (const Command& command, bool outcome)
{
    if (command.promise != nullptr)
        command.promise->set_value (outcome);
}

//==============================================================================
LockfreeThreadPool::DispatchOutcome LockfreeThreadPool::dispatch (std::int64_t wakeAtPassStart)
{
    const auto rounds = std::min (workers.size(), jobs.size());
    auto outcome = DispatchOutcome::dispatched;

    for (std::size_t round = 0; round < rounds; ++round)
    {
        auto* worker = reserveIdleWorker();
        if (worker == nullptr)
        {
            outcome = DispatchOutcome::workersBusy;
            break;
        }

        const auto time = now();
        const auto selection = selectNextJob (time);
        if (selection.job == nullptr)
        {
            worker->cancelReservation();
            // Workers may have lowered the wake time since the pass began;
            // theirs wins when it is earlier.
            const auto retryAt = time + std::max (selection.retryAfterNs, shortestRetryNs);
            auto expected = wakeAtPassStart;
            if (! nextWakeTime.compare_exchange_strong (expected, retryAt, std::memory_order_acq_rel))
                lowerNextWakeTime (retryAt);
            return DispatchOutcome::nothingReady;
        }

        selection.job->state.store (Job::stateRunning, std::memory_order_release);
        // A job queued again and dispatched before its last run was looked at
        // is already in the list.
        if (std::find (dispatchedJobs.begin(), dispatchedJobs.end(), selection.job) == dispatchedJobs.end())
            dispatchedJobs.push_back (selection.job);
        worker->assign (*selection.job);
    }

    if (rounds == 0)
        outcome = DispatchOutcome::workersBusy;

    // More jobs may be ready: the next pass dispatches again rather than wait
    // for a time, and when the workers are busy it waits for one to free.
    lowerNextWakeTime (now());
    return outcome;
}

LockfreeThreadPool::Selection LockfreeThreadPool::selectNextJob (std::int64_t time)
{
    if (jobs.empty())
        return { nullptr, longestListedWaitNs };

    // A cursor left among less urgent jobs than the most urgent one listed
    // now (which came later) starts the search at the most urgent.
    auto start = jobs.begin();
    if (! jobCursor.atStart && jobCursor.key.priority <= start->priority)
        start = jobs.upper_bound (jobCursor.key);
    // Past the last job the turn goes back to the first, so that jobs of the
    // same priority take turns even on one worker.
    if (start == jobs.end())
        start = jobs.begin();

    auto hint = searchHintNs;
    bool someJobWaits = false;

    const auto isReady = [&] (const ListEntry& entry)
    {
        auto& job = *entry.job;
        if (job.getState() != Job::stateQueued)
            return false;
        if (job.shouldExit())
            return true;

        const auto wanted = job.getNextRunTime (time);
        if (wanted <= time)
            return true;

        hint = std::min (hint, wanted - time);
        someJobWaits = true;
        return false;
    };

    auto found = std::find_if (start, jobs.end(), isReady);
    if (found == jobs.end() && start != jobs.begin())
    {
        found = std::find_if (jobs.begin(), start, isReady);
        if (found == start)
            found = jobs.end();
    }

    if (found == jobs.end())
        return { nullptr, someJobWaits ? hint : longestListedWaitNs };

    // Jobs of the most urgent priority take turns; a less urgent one sends the
    // next search back to the most urgent jobs.
    if (found->priority <= jobs.begin()->priority)
        jobCursor = { false, *found };
    else
        jobCursor = {};

    return { found->job, 0 };
}

LockfreeThreadPool::WorkerThread* LockfreeThreadPool::reserveIdleWorker()
{
    // Adders may claim idle workers too, so a worker is taken only by reserving it.
    const auto count = workers.size();
    for (std::size_t step = 0; step < count; ++step)
    {
        const auto index = (workerCursor + step) % count;
        if (workers[index]->tryReserve())
        {
            workerCursor = (index + 1) % count;
            return workers[index].get();
        }
    }
    return nullptr;
}

//==============================================================================
void LockfreeThreadPool::jobRunEnded (Job& job, bool runAgain)
{
    // Once its state is set the job may be retired and deleted at any time,
    // so it is not touched after that.
    if (runAgain)
    {
        const auto wanted = job.getNextRunTime (now());
        job.state.store (Job::stateQueued, std::memory_order_release);
        lowerNextWakeTime (wanted);
    }
    else
    {
        doneCount.fetch_add (1, std::memory_order_acq_rel);
        job.state.store (Job::stateDone, std::memory_order_release);
    }

    commanderWake.signal();
}
} // namespace tolvin
