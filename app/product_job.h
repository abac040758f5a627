#pragma once

#include "foundation/lockfree_thread_pool.h"
#include "foundation/unique_function.h"
#include "foundation/worker.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>
#include <system_error>
#include <variant>
#include <vector>

namespace tolvin
{
/** A long operation on one product (install, update, uninstall) that runs on
    the application's job pool while the window stays responsive. It reports
    its progress and, exactly once, its result through the two callbacks its
    creator gives it, both called on the pool thread that runs the job: a
    creator that touches the window, Lua or the data tree posts the work to the
    message thread itself.

    Before run returns false for the last time, the job has completed with its
    final result. A ProductJob::Worker keeps the job alive until the pool has
    retired it. */
class ProductJob : public LockfreeThreadPool::Job
{
public:
    /** Where a job has got to. */
    struct Progress
    {
        /** 0 to 100, as the job computes it. */
        double percent = 0.0;
        /** The job's units of work; each job says what a unit is. */
        std::uint32_t total = 0;
        /** Units finished. */
        std::uint32_t done = 0;
        /** Bytes the job has to transfer (0 for an uninstall). */
        std::uint64_t totalBytes = 0;
        /** Bytes transferred so far (0 for an uninstall). */
        std::uint64_t bytesDone = 0;

        /** Field by field; a percent that is not a number differs from everything. */
        bool operator== (const Progress&) const = default;
    };

    /** How a job that collected no errors ended; the numbers are fixed. */
    enum class Outcome : std::int32_t
    {
        completed = 0,
        cancelled = 1
    };

    /** The errors a job collected, in the order they occurred. */
    using Errors = std::vector<std::error_code>;

    /** What a job ended with: an outcome, or the errors it collected. */
    using Result = std::variant<Outcome, Errors>;

    /** Receives each progress record; pool thread. */
    using ProgressCallback = UniqueFunction<void (const Progress&)>;
    /** Receives the result, once; pool thread. */
    using CompletionCallback = UniqueFunction<void (Result)>;

    class Worker;

    /** The job owns both callbacks until it is destroyed; either may be empty. */
    ProductJob (const juce::Uuid& productId, ProgressCallback onProgress, CompletionCallback onCompletion);

    /** The product the job works on. */
    const juce::Uuid& getProductId() const noexcept { return productId; }

    /** Asks the job to stop: it notices at its next run and winds down what it
        started before it reports its result. Any thread. */
    virtual void requestStop() = 0;

    /** The collected errors when there are any, otherwise the outcome: a job
        that ends with errors reports them whatever else it would say. */
    static Result resultOf (Errors errors, Outcome outcomeWithoutErrors);

protected:
    /** Hands the record to the progress callback; pool thread. */
    void reportProgress (const Progress& progress);

    /** Hands the result to the completion callback; a job completes once, so
        a second call is a mistake and does nothing. Pool thread. */
    void complete (Result result);

private:
    const juce::Uuid productId;
    ProgressCallback progressCallback;
    CompletionCallback completionCallback;
    bool completed = false;
};

/** Keeps the product jobs that it queued on the pool alive until the pool is
    done with them: every 250 ms it destroys those that are no longer listed
    there. It belongs to the message thread, which adds jobs, cancels them and
    runs the timer; it never runs a job itself. */
class ProductJob::Worker : private juce::Timer
{
public:
    /** How often finished jobs are looked for and destroyed. */
    static constexpr int tickIntervalMs = 250;

    /** The pool is borrowed and must outlive the worker. Starts the timer. */
    explicit Worker (tolvin::Worker& pool);

    /** Cancels every job and waits for them (cancelAllAndWait), then destroys
        them in the order they were added. */
    ~Worker() override;

    /** Queues the job on the pool and keeps it. */
    void addJob (std::unique_ptr<ProductJob> job);

    /** Asks every job to stop, in the order they were added, without waiting
        for them: the ticks destroy them once they have wound down. */
    void requestStopAll();

    /** Asks every job to stop, in the order they were added, and blocks the
        calling thread until none of them is queued or running any more: as
        long as the slowest takes to wind down, an installer it waits for
        included. Every job is then out of the pool; the next tick destroys them. */
    void cancelAllAndWait();

    Worker (const Worker&) = delete;
    Worker& operator= (const Worker&) = delete;

private:
    void timerCallback() override;

    tolvin::Worker& pool;
    /** In the order they were added. */
    std::vector<std::unique_ptr<ProductJob>> jobs;
};
} // namespace tolvin
