/*
 * Times the same work on one of our pools and on a juce::ThreadPool and turns the two durations
 * into counters. A benchmark builds both pools once and gives compareWithJuce a callable returning
 * ours and JUCE's seconds, mostly medians over several batches or samples. The jobs themselves
 * signal progress, through a shared counter, in-flight slots or a start flag. Such a signal comes
 * from a job that is still running, so each measurement then waits, outside the timed span, until
 * the pool has let go of its jobs before they are reused or destroyed.
 */
#include "foundation/thread_pool.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

// Our pools against juce::ThreadPool with the same number of threads: the
// time to run many empty jobs queued at once, the time to run them with a
// bounded number in flight, and the time from posting one job into an idle
// pool until it starts. Each benchmark measures both sides in every iteration
// and reports ours (the benchmark's time), JUCE's and the ratio ours / JUCE's.

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int poolThreads = 8;
// Also the count runBatch waits for, so the job vectors passed to it must hold exactly this many;
// with fewer the wait would never end.
constexpr int jobsPerBatch = 100'000;
// juce::ThreadPool takes tens of seconds for one batch queued at once (it
// moves its whole job array on every removal), so it runs once while ours
// takes the median of several.
constexpr int ourBatchesPerRun = 5;
// With a bounded number in flight JUCE's queue stays short, so both sides
// take the median of the same number of alternating runs.
constexpr int maxInFlight = 64;
// An odd number, so that median returns a true middle value.
constexpr int steadyRunsPerSide = 3;
constexpr int latencySamples = 300;
// Long enough for every pool thread to fall asleep before the next sample.
constexpr auto idleGap = std::chrono::milliseconds (2);

using InFlightSlots = std::counting_semaphore<maxInFlight>;

// Waits until the counter has reached the target. The acquire load pairs with the jobs' release
// increments, and yielding leaves the core to pool threads when there are more threads than cores.
void waitFor (const std::atomic<int>& counter, int target)
{
    while (counter.load (std::memory_order_acquire) < target)
        std::this_thread::yield();
}

// Polls without any memory ordering of its own: a predicate that guards data written by another
// thread has to do an acquire load itself, as the latency benchmarks' predicates do.
template <typename Predicate>
void waitUntil (Predicate&& predicate)
{
    while (! predicate())
        std::this_thread::yield();
}

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Takes its own copy because nth_element reorders it. The values must not be empty. An even count
// gives the upper of the two middle values: 300 samples give index 150, the 151st smallest, while
// 5 give index 2, the exact middle.
double median (std::vector<double> values)
{
    std::nth_element (values.begin(), values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2), values.end());
    return values[values.size() / 2];
}

template <typename Measure>
double medianOf (int runs, Measure&& measure)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i)
        values.push_back (measure());
    return median (std::move (values));
}

/** Runs the two measurements by turns and returns the median of each. */
template <typename MeasureOurs, typename MeasureJuce>
std::pair<double, double> alternatingMedians (int runs, MeasureOurs&& measureOurs, MeasureJuce&& measureJuce)
{
    std::vector<double> ours, juce;
    for (int i = 0; i < runs; ++i)
    {
        ours.push_back (measureOurs());
        juce.push_back (measureJuce());
    }
    return { median (std::move (ours)), median (std::move (juce)) };
}

// Takes both times in seconds and scales only the two named counters: 0.002 s with "ms" and 1e3
// shows as 2. The ratio needs no scale, as the unit cancels out.
void report (benchmark::State& state, double oursSeconds, double juceSeconds, const char* unit, double scale)
{
    state.counters[std::string ("ours_") + unit] = oursSeconds * scale;
    state.counters[std::string ("juce_") + unit] = juceSeconds * scale;
    state.counters["ratio"] = oursSeconds / juceSeconds;
}

/** Sets the benchmark's time to ours and reports both sides, averaged over the iterations. */
template <typename Measure>
void compareWithJuce (benchmark::State& state, const char* unit, double scale, Measure&& measure)
{
    double oursTotal = 0, juceTotal = 0;
    for (auto _ : state)
    {
        // One call measures both sides, so whatever medians are wanted have to be taken inside
        // measure.
        const auto [oursSeconds, juceSeconds] = measure();
        oursTotal += oursSeconds;
        juceTotal += juceSeconds;
        // Takes effect because the benchmarks are registered with UseManualTime. JUCE's runs and
        // the waits for an empty pool therefore stay out of the reported time.
        state.SetIterationTime (oursSeconds);
    }

    const auto iterations = static_cast<double> (state.iterations());
    // The ratio comes from the averaged times and is not an average of per-iteration ratios.
    report (state, oursTotal / iterations, juceTotal / iterations, unit, scale);
}

//==============================================================================
class CountingJob final : public tolvin::LockfreeThreadPool::Job
{
public:
    explicit CountingJob (std::atomic<int>& c) : counter (c) {}

    bool run() override
    {
        // The last access to the counter, but not the end of the job: the pool still has to deal
        // with it after run returns, which is why runBatch waits for the job count as well.
        counter.fetch_add (1, std::memory_order_release);
        return false;
    }

private:
    std::atomic<int>& counter;
};

class CountingJuceJob final : public juce::ThreadPoolJob
{
public:
    explicit CountingJuceJob (std::atomic<int>& c) : juce::ThreadPoolJob ("empty"), counter (c) {}

    JobStatus runJob() override
    {
        counter.fetch_add (1, std::memory_order_release);
        return jobHasFinished;
    }

private:
    std::atomic<int>& counter;
};

/** An empty job that gives back its in-flight slot. */
class SlotJob final : public tolvin::LockfreeThreadPool::Job
{
public:
    explicit SlotJob (InFlightSlots& s) : slots (s) {}

    bool run() override
    {
        // Frees the slot from within the run, so the posting thread may go on to add another job
        // before the pool has finished with this one. The job object must therefore outlive the
        // last release.
        slots.release();
        return false;
    }

private:
    InFlightSlots& slots;
};

class SlotJuceJob final : public juce::ThreadPoolJob
{
public:
    explicit SlotJuceJob (InFlightSlots& s) : juce::ThreadPoolJob ("slot"), slots (s) {}

    JobStatus runJob() override
    {
        slots.release();
        return jobHasFinished;
    }

private:
    InFlightSlots& slots;
};

// Records when it began to run. startedAt is a plain field published by the release store to
// started, so it may be read only after an acquire load has seen started as true, and started has
// to be cleared before the job is posted again.
class StampingJob final : public tolvin::LockfreeThreadPool::Job
{
public:
    bool run() override
    {
        // Stamped before the flag is set, so the time the waiting thread takes to notice the flag
        // does not count as latency.
        startedAt = Clock::now();
        started.store (true, std::memory_order_release);
        return false;
    }

    Clock::time_point startedAt;
    std::atomic<bool> started { false };
};

class StampingJuceJob final : public juce::ThreadPoolJob
{
public:
    StampingJuceJob() : juce::ThreadPoolJob ("stamp") {}

    JobStatus runJob() override
    {
        startedAt = Clock::now();
        started.store (true, std::memory_order_release);
        return jobHasFinished;
    }

    Clock::time_point startedAt;
    std::atomic<bool> started { false };
};

//==============================================================================
double runBatch (tolvin::LockfreeThreadPool& pool, std::vector<std::unique_ptr<CountingJob>>& jobs,
                 std::atomic<int>& counter)
{
    // Can be reset here because the previous batch waited for its full count, so no late increment
    // can still arrive. That is also what lets both sides share one counter.
    counter = 0;
    const auto start = Clock::now();
    for (auto& job : jobs)
        pool.addJob (*job);
    waitFor (counter, jobsPerBatch);
    // Read before the wait below, so the time covers posting and running the jobs but not emptying
    // the pool.
    const auto elapsed = secondsSince (start);

    // The next batch posts the same job objects again, and the caller's vector destroys them
    // before the pool goes, so none may still be in the pool on return.
    waitUntil ([&] { return pool.getJobCount() == 0; });
    return elapsed;
}

double runBatch (juce::ThreadPool& pool, std::vector<std::unique_ptr<CountingJuceJob>>& jobs, std::atomic<int>& counter)
{
    counter = 0;
    const auto start = Clock::now();
    // Passing false keeps JUCE from deleting the job when it finishes; the unique_ptr stays the
    // owner and the job can be posted again.
    for (auto& job : jobs)
        pool.addJob (job.get(), false);
    waitFor (counter, jobsPerBatch);
    const auto elapsed = secondsSince (start);

    waitUntil ([&] { return pool.getNumJobs() == 0; });
    return elapsed;
}

// Like runBatch, but each job is a fresh callable made and posted within the timed span. It
// returns once all have counted, without seeing the pool, so the caller has to wait for the pool
// to empty.
template <typename Post>
double runCallableBatch (std::atomic<int>& counter, Post&& post)
{
    counter = 0;
    const auto start = Clock::now();
    for (int i = 0; i < jobsPerBatch; ++i)
        post ([&counter] { counter.fetch_add (1, std::memory_order_release); });
    waitFor (counter, jobsPerBatch);
    return secondsSince (start);
}

void BM_LockfreePoolThroughputVsJuce (benchmark::State& state)
{
    tolvin::LockfreeThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    std::atomic<int> counter { 0 };
    std::vector<std::unique_ptr<CountingJob>> ourJobs;
    std::vector<std::unique_ptr<CountingJuceJob>> theirJobs;
    for (int i = 0; i < jobsPerBatch; ++i)
    {
        // Made once and outside the timing, so the batches measure queueing and running rather
        // than allocating job objects.
        ourJobs.push_back (std::make_unique<CountingJob> (counter));
        theirJobs.push_back (std::make_unique<CountingJuceJob> (counter));
    }

    compareWithJuce (state, "ms", 1e3,
                     [&]
                     {
                         const auto oursSeconds =
                             medianOf (ourBatchesPerRun, [&] { return runBatch (ours, ourJobs, counter); });
                         // Ours runs first, all five batches, and then JUCE's single one, so the
                         // two pools never work at the same time.
                         return std::pair { oursSeconds, runBatch (theirs, theirJobs, counter) };
                     });
    // Items are counted for one batch per iteration although ours runs five, because the
    // iteration's time is the median of a single batch.
    state.SetItemsProcessed (state.iterations() * jobsPerBatch);
}

void BM_WorkerPoolCallableThroughputVsJuce (benchmark::State& state)
{
    tolvin::WorkerThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    std::atomic<int> counter { 0 };

    const auto oursBatch = [&]
    {
        const auto seconds = runCallableBatch (counter, [&] (auto&& callable) { ours.addJob (callable); });
        waitUntil ([&] { return ours.getNumJobs() == 0; });
        return seconds;
    };
    const auto juceBatch = [&]
    {
        // The callable is wrapped in std::function<void()>, the form JUCE's addJob takes for work
        // that runs once.
        const auto seconds =
            runCallableBatch (counter, [&] (auto&& callable) { theirs.addJob (std::function<void()> (callable)); });
        waitUntil ([&] { return theirs.getNumJobs() == 0; });
        return seconds;
    };

    compareWithJuce (state, "ms", 1e3,
                     [&] {
                         return std::pair { medianOf (ourBatchesPerRun, oursBatch), juceBatch() };
                     });
    state.SetItemsProcessed (state.iterations() * jobsPerBatch);
}

//==============================================================================
/** Posts jobsPerBatch jobs, each taking an in-flight slot that its run gives
    back, and returns the seconds until the last one ran. */
template <typename Post>
double runSteadyBatch (InFlightSlots& slots, Post&& post)
{
    // All maxInFlight slots must be free at this point. Were some still taken, fewer jobs could be
    // in flight, and with none free the first acquire would block for good.
    const auto start = Clock::now();
    for (int i = 0; i < jobsPerBatch; ++i)
    {
        // Blocks while 64 posted jobs have not yet given back their slot, which is what keeps the
        // queue short.
        slots.acquire();
        post (i);
    }
    // Taking all 64 slots can only succeed once every posted job has released its own, so this
    // loop doubles as the wait for the last job, without a separate counter.
    for (int i = 0; i < maxInFlight; ++i)
        slots.acquire();
    const auto elapsed = secondsSince (start);

    // Puts the slots back for the next batch, which may be the other pool's, since both sides
    // share the semaphore.
    for (int i = 0; i < maxInFlight; ++i)
        slots.release();
    return elapsed;
}

double steadyJuceBatch (juce::ThreadPool& pool, InFlightSlots& slots)
{
    // New job objects for each batch, built before runSteadyBatch starts its clock.
    std::vector<std::unique_ptr<SlotJuceJob>> jobs;
    for (int i = 0; i < jobsPerBatch; ++i)
        jobs.push_back (std::make_unique<SlotJuceJob> (slots));

    const auto seconds =
        runSteadyBatch (slots, [&] (int i) { pool.addJob (jobs[static_cast<std::size_t> (i)].get(), false); });
    // The slots only show that the jobs have run, not that the pool is done with them. Returning
    // earlier would destroy jobs the pool may still hold.
    waitUntil ([&] { return pool.getNumJobs() == 0; });
    return seconds;
}

void BM_LockfreePoolSteadyThroughputVsJuce (benchmark::State& state)
{
    tolvin::LockfreeThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    InFlightSlots slots (maxInFlight);

    const auto oursBatch = [&]
    {
        std::vector<std::unique_ptr<SlotJob>> jobs;
        for (int i = 0; i < jobsPerBatch; ++i)
            jobs.push_back (std::make_unique<SlotJob> (slots));

        const auto seconds = runSteadyBatch (slots, [&] (int i) { ours.addJob (*jobs[static_cast<std::size_t> (i)]); });
        // Keeps the local jobs alive until the pool has dropped them, as in steadyJuceBatch.
        waitUntil ([&] { return ours.getJobCount() == 0; });
        return seconds;
    };

    const auto juceBatch = [&] { return steadyJuceBatch (theirs, slots); };

    compareWithJuce (state, "ms", 1e3, [&] { return alternatingMedians (steadyRunsPerSide, oursBatch, juceBatch); });
    state.SetItemsProcessed (state.iterations() * jobsPerBatch);
}

void BM_WorkerPoolSteadyThroughputVsJuce (benchmark::State& state)
{
    tolvin::WorkerThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    InFlightSlots slots (maxInFlight);

    const auto oursBatch = [&]
    {
        // The callables are created and handed over within the timed span, whereas steadyJuceBatch
        // makes its job objects beforehand.
        const auto seconds = runSteadyBatch (slots, [&] (int) { ours.addJob ([&slots] { slots.release(); }); });
        waitUntil ([&] { return ours.getNumJobs() == 0; });
        return seconds;
    };

    const auto juceBatch = [&] { return steadyJuceBatch (theirs, slots); };

    compareWithJuce (state, "ms", 1e3, [&] { return alternatingMedians (steadyRunsPerSide, oursBatch, juceBatch); });
    state.SetItemsProcessed (state.iterations() * jobsPerBatch);
}

//==============================================================================
/** Posts one job into an idle pool and returns the seconds until it started. */
template <typename Post, typename Started, typename StartedAt>
double latencySample (Post&& post, Started&& started, StartedAt&& startedAt)
{
    // Not timed: it lets the pool's threads go to sleep, so the sample includes waking one up.
    std::this_thread::sleep_for (idleGap);
    const auto posted = Clock::now();
    post();
    waitUntil (started);
    // Read only after waitUntil has seen the start flag, which makes the job's time stamp visible
    // here. Both stamps come from the same steady clock, so they can be subtracted across threads.
    return std::chrono::duration<double> (startedAt() - posted).count();
}

// Tells from the job's own state, not the pool's job count, whether it has not been added yet or
// has been retired.
bool isOutOfPool (const StampingJob& job)
{
    const auto state = job.getState();
    return state == StampingJob::stateNew || state == StampingJob::stateRetired;
}

double lockfreeLatency (tolvin::LockfreeThreadPool& pool, StampingJob& job)
{
    const auto sample = latencySample (
        [&]
        {
            // Cleared before the job is added; a flag left over from the previous sample would end
            // the wait at once and pair an old time stamp with the new post.
            job.started = false;
            pool.addJob (job);
        },
        [&] { return job.started.load (std::memory_order_acquire); }, [&] { return job.startedAt; });

    // The same job is posted for the next sample, so it has to have left the pool first.
    waitUntil ([&] { return isOutOfPool (job); });
    return sample;
}

double workerPoolLatency (tolvin::WorkerThreadPool& pool)
{
    // The job writes to these locals by reference, so the function must not return before it has
    // run; both waits below see to that.
    std::atomic<bool> started { false };
    Clock::time_point startedAt;
    const auto sample = latencySample (
        [&]
        {
            pool.addJob (
                [&]
                {
                    startedAt = Clock::now();
                    started.store (true, std::memory_order_release);
                });
        },
        [&] { return started.load (std::memory_order_acquire); }, [&] { return startedAt; });

    waitUntil ([&] { return pool.getNumJobs() == 0; });
    return sample;
}

double juceLatency (juce::ThreadPool& pool, StampingJuceJob& job)
{
    const auto sample = latencySample (
        [&]
        {
            job.started = false;
            pool.addJob (&job, false);
        },
        [&] { return job.started.load (std::memory_order_acquire); }, [&] { return job.startedAt; });

    // Lets the pool become idle again and release the job, which the next sample posts anew.
    waitUntil ([&] { return pool.getNumJobs() == 0; });
    return sample;
}

// The samples of both sides alternate, so that both see the same load on the machine.
void BM_LockfreePoolLatencyVsJuce (benchmark::State& state)
{
    tolvin::LockfreeThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    StampingJob ourJob;
    StampingJuceJob theirJob;

    compareWithJuce (state, "us", 1e6,
                     [&]
                     {
                         // Each iteration takes 300 samples per side, and the idle gaps alone add
                         // up to 2 x 300 x 2 ms = 1.2 s.
                         return alternatingMedians (
                             latencySamples, [&] { return lockfreeLatency (ours, ourJob); },
                             [&] { return juceLatency (theirs, theirJob); });
                     });
}

void BM_WorkerPoolLatencyVsJuce (benchmark::State& state)
{
    tolvin::WorkerThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    StampingJuceJob theirJob;

    compareWithJuce (state, "us", 1e6,
                     [&]
                     {
                         return alternatingMedians (
                             latencySamples, [&] { return workerPoolLatency (ours); },
                             [&] { return juceLatency (theirs, theirJob); });
                     });
}
} // namespace

// One fixed iteration, since the medians are taken inside it and a batch of JUCE's is slow;
// without a fixed number the library would choose how often to repeat it.
BENCHMARK (BM_LockfreePoolThroughputVsJuce)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_WorkerPoolCallableThroughputVsJuce)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_LockfreePoolSteadyThroughputVsJuce)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_WorkerPoolSteadyThroughputVsJuce)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
// Three iterations, so the counters average three medians of 300 samples each.
BENCHMARK (BM_LockfreePoolLatencyVsJuce)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (3);
BENCHMARK (BM_WorkerPoolLatencyVsJuce)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (3);
