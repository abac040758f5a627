#pragma once

#include "foundation/lockfree_thread_pool.h"
#include "tests/support/log_capture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tolvin::test
{
/** How long tests wait for a pool to get somewhere before they give up. */
inline constexpr std::chrono::milliseconds generousTimeout { 10'000 };

/** A one-way gate: threads wait until it opens. A wait gives up after a
    generous time-out, so that a broken test fails instead of hanging. */
class Gate
{
public:
    /** Opens the gate for good. */
    void open();

    /** Waits until the gate opens; false when the time-out passed first. */
    bool wait (std::chrono::milliseconds timeout = generousTimeout);

    /** True once opened. */
    bool isOpen() const;

private:
    mutable std::mutex lock;
    std::condition_variable opened;
    bool isOpened = false;
};

/** A pool job whose turns run a function; the function's result asks to run again. */
class FunctionJob : public LockfreeThreadPool::Job
{
public:
    using Body = std::function<bool (FunctionJob&)>;

    explicit FunctionJob (Body body, std::uint64_t priority = std::numeric_limits<std::uint64_t>::max(),
                          std::chrono::nanoseconds runAgainAfter = {});

    bool run() override;
    /** The end of the last turn plus the delay given at construction. */
    std::int64_t getNextRunTime (std::int64_t now) override;
    std::uint64_t getPriority() override { return priority; }

    /** How many turns have started. */
    int getRuns() const noexcept { return runs.load(); }

private:
    Body body;
    const std::uint64_t priority;
    const std::chrono::nanoseconds runAgainAfter;
    std::atomic<int> runs { 0 };
    std::atomic<std::int64_t> dueAt { std::numeric_limits<std::int64_t>::min() };
};

/** Counts the listener calls each job received. */
class CountingListener : public LockfreeThreadPool::Job::Listener
{
public:
    void jobAdded (LockfreeThreadPool::Job& job) override;
    void jobFinished (LockfreeThreadPool::Job& job) override;

    /** How often jobAdded came for the job. */
    int addedCount (const LockfreeThreadPool::Job& job) const;
    /** How often jobFinished came for the job. */
    int finishedCount (const LockfreeThreadPool::Job& job) const;

private:
    mutable std::mutex lock;
    std::map<const LockfreeThreadPool::Job*, int> added;
    std::map<const LockfreeThreadPool::Job*, int> finished;
};

/** A job that holds its worker until released, and notes when it is asked to
    exit. It gives up holding after the generous time-out. */
class HeldJob : public LockfreeThreadPool::Job
{
public:
    explicit HeldJob (std::uint64_t priority = std::numeric_limits<std::uint64_t>::max());

    bool run() override;
    std::uint64_t getPriority() override { return priority; }

    /** How many runs have started. */
    int getRuns() const noexcept { return runs.load(); }

    /** Opens when the first run starts. */
    Gate started;
    /** Opens when the running job sees its exit request. */
    Gate exitSeen;
    /** Ends the run. */
    Gate released;

private:
    const std::uint64_t priority;
    std::atomic<int> runs { 0 };
};

/** The processor time, in seconds, that this whole process uses while the
    calling thread sleeps for the given time. */
double processCpuSecondsWhileSleeping (std::chrono::milliseconds duration);

/** True when the capture holds a warning with exactly this text. */
bool holdsWarning (const LogCapture& log, const std::string& text);

/** Waits, running the message loop, until the predicate holds; false after
    the generous time-out. */
bool waitUntil (const std::function<bool()>& predicate);
} // namespace tolvin::test
