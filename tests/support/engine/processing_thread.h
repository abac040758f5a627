#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvin::test
{
/** A processing thread for tests that drive a node block by block from the
    test's own (message) thread: run hands it one task and waits for the task
    to end, or for a deadline to pass. The hand-over itself waits and locks
    outside the task, so a real-time call counter made inside the task counts
    only what the task does. Not copyable. */
class ProcessingThread
{
public:
    ProcessingThread() : thread ([this] { serve(); }) {}

    /** Waits for the task under way, if any, then ends the thread. */
    ~ProcessingThread()
    {
        {
            const std::scoped_lock held (lock);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    /** Runs the task on the thread; returns once it ended (true) or once the
        deadline passed while it still runs (false: the task goes on, and
        the caller should end the program rather than wait for it). */
    bool run (const std::function<void()>& task, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock held (lock);
        pending = &task;
        changed.notify_all();
        return changed.wait_until (held, deadline, [this] { return pending == nullptr; });
    }

    ProcessingThread (const ProcessingThread&) = delete;
    ProcessingThread& operator= (const ProcessingThread&) = delete;

private:
    void serve()
    {
        std::unique_lock held (lock);
        for (;;)
        {
            changed.wait (held, [this] { return pending != nullptr || stopping; });
            if (pending == nullptr)
                return;
            const auto* task = pending;
            held.unlock();
            (*task)();
            held.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    const std::function<void()>* pending = nullptr;
    bool stopping = false;
    std::thread thread;
};
} // namespace tolvin::test
