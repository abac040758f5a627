#include "app/product_job.h"

#include <algorithm>
#include <utility>

namespace tolvin
{
namespace
{
    // How long cancelAllAndWait sleeps between looks at the jobs' states.
    constexpr int stopPollMs = 10;
    // The pool's removal waits without limit for a job that still runs.
    constexpr int withoutTimeLimit = -1;

    // Neither queued, running nor waiting to be retired: the pool no longer
    // refers to the job, so it may be destroyed.
    bool isOutOfThePool (const LockfreeThreadPool::Job& job)
    {
        const auto state = job.getState();
        return state == LockfreeThreadPool::Job::stateNew || state == LockfreeThreadPool::Job::stateRetired;
    }
} // namespace

ProductJob::Worker::Worker (tolvin::Worker& jobPool) : pool (jobPool)
{
    startTimer (tickIntervalMs);
}

ProductJob::Worker::~Worker()
{
    cancelAllAndWait();
    for (auto& job : jobs)
        job.reset();
}

void ProductJob::Worker::addJob (std::unique_ptr<ProductJob> job)
{
    jassert (job != nullptr);
    if (job == nullptr)
        return;

    pool.addJob (*job);
    jobs.push_back (std::move (job));
}

void ProductJob::Worker::requestStopAll()
{
    for (auto& job : jobs)
        job->requestStop();
}

void ProductJob::Worker::cancelAllAndWait()
{
    requestStopAll();

    while (! std::all_of (jobs.begin(), jobs.end(), [] (const auto& job) { return isOutOfThePool (*job); }))
        juce::Thread::sleep (stopPollMs);

    for (auto& job : jobs)
        pool.removeJob (*job, withoutTimeLimit);
}

void ProductJob::Worker::timerCallback()
{
    std::erase_if (jobs, [] (const auto& job) { return isOutOfThePool (*job); });
}
} // namespace tolvin
