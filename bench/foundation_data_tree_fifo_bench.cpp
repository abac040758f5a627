// SetProperty messages through the data-tree FIFO to a reader thread against
// a juce::AbstractFifo ring of plain records of the same size. One operation
// is a burst of messages written on this thread and waited for until the
// reader has taken the last one. Reported per burst: "DataTreeFIFO" and
// "AbstractFifo" (seconds, shown scaled), "ratio" (ours / plain ring; at or
// below 2 is the goal) and "messages/s" of ours.
#include "bench/batch_comparison.h"
#include "foundation/data_tree_fifo.h"

#include <atomic>
#include <thread>

namespace
{
const juce::Identifier valueName ("value");
constexpr int burst = 1000;

/** Drains with a step on a thread of its own until destroyed. */
class Reader
{
public:
    template <typename Step>
    explicit Reader (Step step)
        : thread (
            [this, step]() mutable
            {
                while (running.load (std::memory_order_relaxed))
                    if (! step())
                        std::this_thread::yield();
            })
    {
    }

    ~Reader()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

/** What the plain ring carries: a record as large as a FIFO message. */
struct PlainRecord
{
    int value;
    char padding[sizeof (tolvin::DataTreeMessage) - sizeof (int)];
};

void waitFor (const std::atomic<int>& seen, int value)
{
    while (seen.load (std::memory_order_acquire) != value)
        std::this_thread::yield();
}

/** SetProperty at a leaf range(0) levels below the root. */
void SetPropertyToReader (benchmark::State& state)
{
    const auto depth = static_cast<int> (state.range (0));

    tolvin::DataTreeFIFO fifo { {}, {}, {}, {} };
    tolvin::DataTree main ("AudioGraph");
    auto leaf = main;
    for (int i = 0; i < depth; ++i)
    {
        tolvin::DataTree child ("Node");
        leaf.addChild (child, -1, nullptr);
        leaf = child;
    }
    leaf.setProperty (valueName, 0, nullptr);
    auto copyLeaf = fifo.setTree (main, {});
    while (copyLeaf.getNumChildren() > 0)
        copyLeaf = copyLeaf.getChild (0);

    std::atomic<int> oursSeen { 0 }, plainSeen { 0 };
    int oursValue = 0, plainValue = 0;

    Reader oursReader (
        [&]
        {
            if (! fifo.queueToB().processPendingMessages())
                return false;
            oursSeen.store (static_cast<int> (copyLeaf.getProperty (valueName)), std::memory_order_release);
            return true;
        });

    juce::AbstractFifo plainFifo (tolvin::DataTreeFIFO::DataTreeMessageQueue::slotCount);
    std::vector<PlainRecord> plainSlots (static_cast<size_t> (plainFifo.getTotalSize()));
    Reader plainReader (
        [&]
        {
            bool any = false;
            int last = 0;
            for (;;)
            {
                const auto scope = plainFifo.read (1);
                if (scope.blockSize1 == 0)
                    break;
                last = plainSlots[static_cast<size_t> (scope.startIndex1)].value;
                any = true;
            }
            if (any)
                plainSeen.store (last, std::memory_order_release);
            return any;
        });

    tolvin::bench::compareInBatches (
        state, 1, "DataTreeFIFO",
        [&]
        {
            for (int i = 0; i < burst; ++i)
                leaf.setProperty (valueName, ++oursValue, nullptr);
            waitFor (oursSeen, oursValue);
        },
        "AbstractFifo",
        [&]
        {
            for (int i = 0; i < burst; ++i)
            {
                const auto scope = plainFifo.write (1);
                PlainRecord record {};
                record.value = ++plainValue;
                plainSlots[static_cast<size_t> (scope.startIndex1)] = record;
            }
            waitFor (plainSeen, plainValue);
        });

    state.counters["messages/s"] = burst / state.counters["DataTreeFIFO"];
    if (fifo.reportDroppedMessages())
        state.SkipWithError ("messages were dropped");
}
BENCHMARK (SetPropertyToReader)
    ->Arg (1)
    ->Arg (4)
    ->Arg (8)
    ->Arg (16)
    ->Arg (31)
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (1.0);
} // namespace
