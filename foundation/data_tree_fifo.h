#pragma once

#include "foundation/data_tree_message_factory.h"
#include "foundation/tree_depth.h"
#include "foundation/unique_function.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tolvin
{
/** Keeps two trees in step in both directions: side A (a main tree, edited on
    the message thread) and side B (its copy, edited on a real-time thread).
    Every change of one side becomes a DataTreeMessage that travels through a
    lock-free ring with one writer and one reader and is applied to the other
    side when that side drains its queue. Per side, filter lists inspect or
    drop messages on their way out and in; a change that arrived from the other
    side is not sent back.

    A message that cannot be carried (its ring is full, or it lies deeper than
    DataTreePath::maxDepth levels) is counted by the writer without logging or
    allocating; the message thread then logs one warning and asks the owner for
    a full re-install, so the trees never stay apart.

    Thread rule: construction, setTree and the report run on the message
    thread; setTree must not run while either queue is written or drained. */
class DataTreeFIFO : private juce::Timer
{
public:
    /** Inspects one message on its way; the FIFO does not own its filters. */
    class MessageFilter
    {
    public:
        virtual ~MessageFilter() = default;
        /** Nothing drops the message; otherwise the result replaces it.
            tree is the tree of the side the filter belongs to. */
        virtual std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& tree) = 0;
    };

    using FilterList = std::vector<MessageFilter*>;

    struct Side
    {
        DataTree tree;
        /** Run on a change of this side's tree, before it enters the ring. */
        FilterList outgoing;
        /** Run on a message about to be applied to this side's tree. */
        FilterList incoming;
        /** The message most recently applied here; a change equal to it is an echo while hasLastApplied holds. */
        DataTreeMessage lastApplied;
        /** Set when a message is applied; cleared when the ring was found empty. lastApplied is kept
            meanwhile, so that storing the next one rarely copies an identifier (whose reference count
            both threads of a ring would touch). */
        bool hasLastApplied = false;
    };

    /** The ring from one side to the other; written on the source side's
        thread, drained on the target side's thread. */
    class DataTreeMessageQueue final : public DataTreeMessageFactory
    {
    public:
        /** Slots of the ring; one always stays free. */
        static constexpr int slotCount = 4097;

        /** replies carries the target's changes back to the source. */
        DataTreeMessageQueue (Side& source, Side& target, DataTreeMessageQueue& replies);
        ~DataTreeMessageQueue() override;

        /** Applies every waiting message that passes the target's incoming
            filters; true when at least one was applied. Target's thread only. */
        bool processPendingMessages();

        /** Drops an echo of the source's last applied message, runs the
            source's outgoing filters and enqueues what passes (or applies it
            at once, see DataTreeFIFO::applyCopyChangesAtOnce). Source's thread only. */
        void post (const DataTreeMessage& message) override;

    private:
        friend class DataTreeFIFO;

        void enqueue (const DataTreeMessage& message);
        /** Runs the target's incoming filters on one message and applies what passes. */
        void applyNow (const DataTreeMessage& message);
        /** Listens to the source's current tree and discards whatever waits. */
        void restart();
        /** Stops listening to the source; what waits stays to be drained. */
        void stopListening() { listenTo ({}); }
        /** Messages dropped since the last call (full ring or incomplete path). */
        std::uint32_t takeDroppedCount() noexcept;

        /** What a core fetches as one piece. */
        static constexpr std::size_t cacheLineBytes = 64;

        std::unique_ptr<DataTreeMessage[]> slots;
        Side& source;
        Side& target;
        DataTreeMessageQueue& replies;
        // The ring's positions, written by both threads, have a cache line of their own: the members
        // above, read for every message, would otherwise travel from the other thread's core each time.
        alignas (cacheLineBytes) juce::AbstractFifo fifo { slotCount };
        alignas (cacheLineBytes) std::atomic<std::uint32_t> dropped { 0 };
        bool atOnce = false;
    };

    /** Builds the FIFO with null trees; the lists are kept in their order. */
    DataTreeFIFO (FilterList aOutgoing, FilterList aIncoming, FilterList bOutgoing, FilterList bIncoming);
    ~DataTreeFIFO() override;

    /** Makes a deep copy of mainTree, hands it to prepare (when given) before it
        takes effect, installs mainTree as side A and the copy as side B,
        discards every waiting message and returns the copy. */
    DataTree setTree (const DataTree& mainTree, UniqueFunction<void (DataTree&)> prepare);

    /** Stops carrying side A's changes to side B, for a copy that a newer
        one replaces: what already waits is still delivered, the other
        direction carries on. Message thread. */
    void stopFollowingTreeA() { toB.stopListening(); }

    /** While set, a change of side B is applied to side A at once rather
        than queued: for a copy that no other thread reads yet, whose first
        edits (a graph's parameter objects, by the thousand) would overflow
        the ring. Clear it before another thread starts editing side B.
        Message thread. */
    void applyCopyChangesAtOnce (bool atOnce) noexcept { toA.atOnce = atOnce; }

    /** The queue that carries changes of side A to side B. */
    DataTreeMessageQueue& queueToB() noexcept { return toB; }
    /** The queue that carries changes of side B to side A. */
    DataTreeMessageQueue& queueToA() noexcept { return toA; }

    const DataTree& getTreeA() const noexcept { return sideA.tree; }
    const DataTree& getTreeB() const noexcept { return sideB.tree; }

    /** What the FIFO calls when messages were dropped; the owner installs the
        main tree again (setTree), holding off the real-time reader as setTree
        demands. Message thread. */
    void setReinstallRequest (UniqueFunction<void()> request);

    /** Logs one warning and makes the re-install request when messages were
        dropped since the last report; true when it did. Runs on a timer of
        the message thread; callable directly there. */
    bool reportDroppedMessages();

    /** Whether tree has a chain of descendants longer than depth. */
    static constexpr auto exceedsDepth = &isTreeDeeperThan;

    /** Applies one message to the side's tree; ignored when its node is gone.
        A property change is not announced to echoListener, which would only
        send it back. */
    static void applyMessage (Side& side, const DataTreeMessage& message, DataTree::Listener* echoListener);

    /** How often the message thread looks for dropped messages. */
    static constexpr int reportIntervalMs = 200;

private:
    void timerCallback() override;

    Side sideA, sideB;
    DataTreeMessageQueue toB, toA;
    UniqueFunction<void()> reinstallRequest;

    JUCE_DECLARE_NON_COPYABLE (DataTreeFIFO)
};
} // namespace tolvin
