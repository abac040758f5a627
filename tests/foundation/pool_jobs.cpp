/*
 * Gives the pool tests jobs they can steer and counters they can read while workers run. A held
 * job opens one gate when it starts and then polls another until the test releases it, whereas a
 * function job runs a given body and works out when it is next due. Gates and listener counts are
 * guarded by mutexes, and run counts are atomic, because the test thread reads them while workers
 * write.
 */
#include "tests/foundation/pool_jobs.h"

#include "tests/support/message_thread.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace tolvin::test
{
void Gate::open()
{
    // Notified under the lock: the gate may belong to a job that is deleted
    // as soon as a waiter sees it open.
    const std::scoped_lock guard (lock);
    isOpened = true;
    opened.notify_all();
}

bool Gate::wait (std::chrono::milliseconds timeout)
{
    std::unique_lock guard (lock);
    // The flag is tested under the lock before and after sleeping, so a gate that is already open
    // returns at once and a spurious wake-up does not count as opening.
    return opened.wait_for (guard, timeout, [this] { return isOpened; });
}

bool Gate::isOpen() const
{
    const std::scoped_lock guard (lock);
    return isOpened;
}

FunctionJob::FunctionJob (Body b, std::uint64_t p, std::chrono::nanoseconds after)
    : body (std::move (b)), priority (p), runAgainAfter (after)
{
}

bool FunctionJob::run()
{
    // Counted before the body, so a body that reads getRuns sees its own turn included.
    ++runs;
    const bool runAgain = body (*this);
    // Taken after the body, so the delay runs from the end of the turn: a body that ends at 1000
    // with a delay of 50 is due at 1050.
    dueAt = LockfreeThreadPool::now() + runAgainAfter.count();
    return runAgain;
}

std::int64_t FunctionJob::getNextRunTime (std::int64_t now)
{
    // Before the first turn ends, dueAt is the smallest value, so the job is due now. With dueAt
    // 1050, asking at 900 gives 1050 and asking at 1200 gives 1200.
    return std::max (now, dueAt.load());
}

void CountingListener::jobAdded (LockfreeThreadPool::Job& job)
{
    const std::scoped_lock guard (lock);
    ++added[&job];
}

void CountingListener::jobFinished (LockfreeThreadPool::Job& job)
{
    const std::scoped_lock guard (lock);
    ++finished[&job];
}

int CountingListener::addedCount (const LockfreeThreadPool::Job& job) const
{
    const std::scoped_lock guard (lock);
    const auto found = added.find (&job);
    // A job the listener never heard of counts as 0 and gets no map entry.
    return found == added.end() ? 0 : found->second;
}

int CountingListener::finishedCount (const LockfreeThreadPool::Job& job) const
{
    const std::scoped_lock guard (lock);
    const auto found = finished.find (&job);
    return found == finished.end() ? 0 : found->second;
}

HeldJob::HeldJob (std::uint64_t p) : priority (p) {}

bool HeldJob::run()
{
    ++runs;
    started.open();

    const auto deadline = std::chrono::steady_clock::now() + generousTimeout;
    // Waits in slices of one millisecond so that an exit request is noticed in between. The
    // request only opens exitSeen; the run itself goes on until the release or the deadline.
    while (! released.wait (std::chrono::milliseconds (1)) && std::chrono::steady_clock::now() < deadline)
        if (shouldExit())
            exitSeen.open();

    return false;
}

double processCpuSecondsWhileSleeping (std::chrono::milliseconds duration)
{
    const auto cpuSeconds = []
    {
        timespec time {};
        // This clock adds up the processor time of the process's threads. The sleeping caller adds
        // next to nothing, so the difference shows what the others burn, such as idle workers that
        // spin.
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &time);
        return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) * 1e-9;
    };

    const auto before = cpuSeconds();
    std::this_thread::sleep_for (duration);
    return cpuSeconds() - before;
}

bool holdsWarning (const LogCapture& log, const std::string& text)
{
    const auto lines = log.lines();
    return std::any_of (lines.begin(), lines.end(),
                        [&] (const LogCapture::Line& line)
                        { return line.level == spdlog::level::warn && line.text == text; });
}

bool waitUntil (const std::function<bool()>& predicate)
{
    return pumpMessagesUntil (predicate, generousTimeout);
}
} // namespace tolvin::test
