#include "foundation/lockfree_thread_pool.h"
#include "foundation/worker_thread_pool.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Our pools against juce::ThreadPool with the same number of threads: the
// time to run many empty jobs, and the time from posting one job into an idle
// pool until it starts. Each benchmark measures both sides in every iteration
// and reports ours (the benchmark's time), JUCE's and the ratio ours / JUCE's.

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int poolThreads = 8;
constexpr int jobsPerBatch = 100'000;
// juce::ThreadPool takes tens of seconds for one batch (it moves its whole job
// array on every removal), so it runs once while ours takes the median of several.
constexpr int ourBatchesPerRun = 5;
constexpr int latencySamples = 300;
// Long enough for every pool thread to fall asleep before the next sample.
constexpr auto idleGap = std::chrono::milliseconds (2);

void waitFor (const std::atomic<int>& counter, int target)
{
    while (counter.load (std::memory_order_acquire) < target)
        std::this_thread::yield();
}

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

void report (benchmark::State& state, double oursSeconds, double juceSeconds, const char* unit, double scale)
{
    state.counters[std::string ("ours_") + unit] = oursSeconds * scale;
    state.counters[std::string ("juce_") + unit] = juceSeconds * scale;
    state.counters["ratio"] = oursSeconds / juceSeconds;
}

//==============================================================================
class CountingJob final : public tolvin::LockfreeThreadPool::Job
{
public:
    explicit CountingJob (std::atomic<int>& c) : counter (c) {}

    bool run() override
    {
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

class StampingJob final : public tolvin::LockfreeThreadPool::Job
{
public:
    bool run() override
    {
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
double runBatch (tolvin::LockfreeThreadPool& pool, std::vector<std::unique_ptr<CountingJob>>& jobs, std::atomic<int>& counter)
{
    counter = 0;
    const auto start = Clock::now();
    for (auto& job : jobs)
        pool.addJob (*job);
    waitFor (counter, jobsPerBatch);
    const auto elapsed = secondsSince (start);

    waitUntil ([&] { return pool.getJobCount() == 0; });
    return elapsed;
}

double runBatch (juce::ThreadPool& pool, std::vector<std::unique_ptr<CountingJuceJob>>& jobs, std::atomic<int>& counter)
{
    counter = 0;
    const auto start = Clock::now();
    for (auto& job : jobs)
        pool.addJob (job.get(), false);
    waitFor (counter, jobsPerBatch);
    const auto elapsed = secondsSince (start);

    waitUntil ([&] { return pool.getNumJobs() == 0; });
    return elapsed;
}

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
        ourJobs.push_back (std::make_unique<CountingJob> (counter));
        theirJobs.push_back (std::make_unique<CountingJuceJob> (counter));
    }

    double oursTotal = 0, juceTotal = 0;
    for (auto _ : state)
    {
        const auto oursSeconds = medianOf (ourBatchesPerRun, [&] { return runBatch (ours, ourJobs, counter); });
        juceTotal += runBatch (theirs, theirJobs, counter);
        oursTotal += oursSeconds;
        state.SetIterationTime (oursSeconds);
    }

    state.SetItemsProcessed (state.iterations() * jobsPerBatch);
    report (state, oursTotal / static_cast<double> (state.iterations()),
            juceTotal / static_cast<double> (state.iterations()), "ms", 1e3);
}

void BM_WorkerPoolCallableThroughputVsJuce (benchmark::State& state)
{
    tolvin::WorkerThreadPool ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);
    std::atomic<int> counter { 0 };

    double oursTotal = 0, juceTotal = 0;
    for (auto _ : state)
    {
        const auto oursSeconds = medianOf (ourBatchesPerRun,
                                           [&]
                                           {
                                               const auto seconds = runCallableBatch (
                                                   counter, [&] (auto&& callable) { ours.addJob (callable); });
                                               waitUntil ([&] { return ours.getNumJobs() == 0; });
                                               return seconds;
                                           });
        juceTotal += runCallableBatch (counter, [&] (auto&& callable) { theirs.addJob (std::function<void()> (callable)); });
        waitUntil ([&] { return theirs.getNumJobs() == 0; });
        oursTotal += oursSeconds;
        state.SetIterationTime (oursSeconds);
    }

    state.SetItemsProcessed (state.iterations() * jobsPerBatch);
    report (state, oursTotal / static_cast<double> (state.iterations()),
            juceTotal / static_cast<double> (state.iterations()), "ms", 1e3);
}

//==============================================================================
template <typename Post, typename Started, typename StartedAt>
double medianLatency (Post&& post, Started&& started, StartedAt&& startedAt)
{
    std::vector<double> samples;
    samples.reserve (latencySamples);
    for (int i = 0; i < latencySamples; ++i)
    {
        std::this_thread::sleep_for (idleGap);
        const auto posted = Clock::now();
        post();
        waitUntil (started);
        samples.push_back (std::chrono::duration<double> (startedAt() - posted).count());
    }
    return median (std::move (samples));
}

bool isOutOfPool (const StampingJob& job)
{
    const auto state = job.getState();
    return state == StampingJob::stateNew || state == StampingJob::stateRetired;
}

double lockfreeLatency (tolvin::LockfreeThreadPool& pool)
{
    StampingJob job;
    const auto latency = medianLatency (
        [&]
        {
            waitUntil ([&] { return isOutOfPool (job); });
            job.started = false;
            pool.addJob (job);
        },
        [&] { return job.started.load (std::memory_order_acquire); }, [&] { return job.startedAt; });

    waitUntil ([&] { return isOutOfPool (job); });
    return latency;
}

double workerPoolLatency (tolvin::WorkerThreadPool& pool)
{
    std::atomic<bool> started { false };
    Clock::time_point startedAt;
    return medianLatency (
        [&]
        {
            started = false;
            pool.addJob (
                [&]
                {
                    startedAt = Clock::now();
                    started.store (true, std::memory_order_release);
                });
        },
        [&] { return started.load (std::memory_order_acquire); }, [&] { return startedAt; });
}

double juceLatency (juce::ThreadPool& pool)
{
    StampingJuceJob job;
    const auto latency = medianLatency (
        [&]
        {
            waitUntil ([&] { return pool.getNumJobs() == 0; });
            job.started = false;
            pool.addJob (&job, false);
        },
        [&] { return job.started.load (std::memory_order_acquire); }, [&] { return job.startedAt; });

    waitUntil ([&] { return pool.getNumJobs() == 0; });
    return latency;
}

template <typename Ours, typename Measure>
void latencyVsJuce (benchmark::State& state, Measure&& measureOurs)
{
    Ours ours (poolThreads);
    juce::ThreadPool theirs (poolThreads);

    double oursTotal = 0, juceTotal = 0;
    for (auto _ : state)
    {
        const auto oursSeconds = measureOurs (ours);
        juceTotal += juceLatency (theirs);
        oursTotal += oursSeconds;
        state.SetIterationTime (oursSeconds);
    }

    report (state, oursTotal / static_cast<double> (state.iterations()),
            juceTotal / static_cast<double> (state.iterations()), "us", 1e6);
}

void BM_LockfreePoolLatencyVsJuce (benchmark::State& state)
{
    latencyVsJuce<tolvin::LockfreeThreadPool> (state, lockfreeLatency);
}

void BM_WorkerPoolLatencyVsJuce (benchmark::State& state)
{
    latencyVsJuce<tolvin::WorkerThreadPool> (state, workerPoolLatency);
}
} // namespace

BENCHMARK (BM_LockfreePoolThroughputVsJuce)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_WorkerPoolCallableThroughputVsJuce)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_LockfreePoolLatencyVsJuce)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (3);
BENCHMARK (BM_WorkerPoolLatencyVsJuce)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (3);
