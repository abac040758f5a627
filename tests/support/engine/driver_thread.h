#pragma once

#include "tests/support/realtime_calls.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tolvin::test
{
/** A driver's processing thread: calls processOneBlock on a thread of its
    own, unpaced, until stopped, counting the blocks and the real-time calls
    made meanwhile on that thread. */
class DriverThread
{
public:
    explicit DriverThread (std::function<void()> processOneBlock) : process (std::move (processOneBlock))
    {
        thread = std::thread ([this] { run(); });
    }

    ~DriverThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return blocksDone.load(); }

    /** Returns once that many more blocks were processed. */
    void letBlocksPass (int count) const
    {
        const auto target = blocks() + count;
        while (blocks() < target)
            std::this_thread::yield();
    }

    /** After stop: the real-time calls of all blocks, and the first one's name. */
    std::size_t getRealtimeCalls() const { return realtimeCalls; }
    const std::string& getFirstRealtimeCall() const { return firstRealtimeCall; }

private:
    void run()
    {
        const ScopedRealtimeCallCounter counter;
        while (! stopping.load())
        {
            process();
            blocksDone.fetch_add (1);
        }
        realtimeCalls = counter.getCount();
        firstRealtimeCall = counter.getFirstCall();
    }

    std::function<void()> process;
    std::atomic<bool> stopping { false };
    std::atomic<int> blocksDone { 0 };
    std::size_t realtimeCalls = 0;
    std::string firstRealtimeCall;
    std::thread thread;
};
} // namespace tolvin::test
