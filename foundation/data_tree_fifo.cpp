#include "foundation/data_tree_fifo.h"

#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    /** Runs the filters in order on the message; false when one dropped it. */
    bool passesFilters (const DataTreeFIFO::FilterList& filters, DataTreeMessage& message, const DataTree& tree)
    {
        for (auto* messageFilter : filters)
        {
            auto result = messageFilter->filter (message, tree);
            if (! result)
                return false;

            message = std::move (*result);
        }

        return true;
    }
} // namespace

DataTreeFIFO::DataTreeMessageQueue::DataTreeMessageQueue (Side& sourceSide, Side& targetSide,
                                                          DataTreeMessageQueue& repliesQueue)
    : slots (std::make_unique<DataTreeMessage[]> (slotCount)), source (sourceSide), target (targetSide),
      replies (repliesQueue)
{
}

DataTreeFIFO::DataTreeMessageQueue::~DataTreeMessageQueue() = default;

bool DataTreeFIFO::DataTreeMessageQueue::processPendingMessages()
{
    bool applied = false;
    // Without incoming filters a message goes from its slot straight into lastApplied and is applied from there.
    const bool filtered = ! target.incoming.empty();
    DataTreeMessage message;

    for (;;)
    {
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 == 0)
            {
                // A later genuine change equal to the last applied one must not pass for an echo.
                target.hasLastApplied = false;
                return applied;
            }

            // The slot keeps its references until the writer overwrites it, on the writer's thread.
            assignMessage (filtered ? message : target.lastApplied, slots[static_cast<size_t> (scope.startIndex1)]);
        }

        if (filtered)
        {
            if (! passesFilters (target.incoming, message, target.tree))
                continue;

            assignMessage (target.lastApplied, message);
        }

        // Stored before applying: applying makes the target's own queue see the change at once.
        target.hasLastApplied = true;
        // The replies queue would only find the change an echo, after walking up to compute its path.
        applyMessage (target, target.lastApplied, replies.asListener());
        applied = true;
    }
}

void DataTreeFIFO::DataTreeMessageQueue::post (const DataTreeMessage& message)
{
    if (! message.path.isComplete())
    {
        // Its node cannot be found again on the other side; applying it elsewhere would corrupt the copy.
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    if (source.hasLastApplied && isEcho (message, source.lastApplied))
        return;

    if (source.outgoing.empty())
    {
        enqueue (message);
        return;
    }

    auto filtered = message;
    if (passesFilters (source.outgoing, filtered, source.tree))
        enqueue (filtered);
}

void DataTreeFIFO::DataTreeMessageQueue::enqueue (const DataTreeMessage& message)
{
    if (atOnce)
        return applyNow (message);

    const auto scope = fifo.write (1);
    if (scope.blockSize1 == 0)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    assignMessage (slots[static_cast<size_t> (scope.startIndex1)], message);
}

void DataTreeFIFO::DataTreeMessageQueue::applyNow (const DataTreeMessage& message)
{
    if (target.incoming.empty())
    {
        assignMessage (target.lastApplied, message);
    }
    else
    {
        auto filtered = message;
        if (! passesFilters (target.incoming, filtered, target.tree))
            return;
        assignMessage (target.lastApplied, filtered);
    }

    // Set while the change is applied, so that the target's own queue drops its echo; cleared after, as an empty
    // ring clears it, so that a later genuine change equal to it passes.
    target.hasLastApplied = true;
    applyMessage (target, target.lastApplied, replies.asListener());
    target.hasLastApplied = false;
}

void DataTreeFIFO::DataTreeMessageQueue::restart()
{
    listenTo (source.tree);
    fifo.reset();
    dropped.store (0, std::memory_order_relaxed);
}

std::uint32_t DataTreeFIFO::DataTreeMessageQueue::takeDroppedCount() noexcept
{
    return dropped.exchange (0, std::memory_order_relaxed);
}

DataTreeFIFO::DataTreeFIFO (FilterList aOutgoing, FilterList aIncoming, FilterList bOutgoing, FilterList bIncoming)
    : sideA { {}, std::move (aOutgoing), std::move (aIncoming), {} }, sideB { {},
                                                                              std::move (bOutgoing),
                                                                              std::move (bIncoming),
                                                                              {} },
      toB (sideA, sideB, toA), toA (sideB, sideA, toB)
{
    startTimer (reportIntervalMs);
}

DataTreeFIFO::~DataTreeFIFO()
{
    stopTimer();
}

DataTree DataTreeFIFO::setTree (const DataTree& mainTree, UniqueFunction<void (DataTree&)> prepare)
{
    auto copy = mainTree.isValid() ? mainTree.createCopy() : DataTree();
    if (prepare)
        prepare (copy);

    sideB.tree = copy;
    sideA.tree = mainTree;
    sideA.lastApplied = DataTreeMessage {};
    sideB.lastApplied = DataTreeMessage {};
    sideA.hasLastApplied = false;
    sideB.hasLastApplied = false;

    toB.restart();
    toA.restart();
    return sideB.tree;
}

void DataTreeFIFO::setReinstallRequest (UniqueFunction<void()> request)
{
    reinstallRequest = std::move (request);
}

bool DataTreeFIFO::reportDroppedMessages()
{
    const auto droppedToB = toB.takeDroppedCount();
    const auto droppedToA = toA.takeDroppedCount();
    if (droppedToB == 0 && droppedToA == 0)
        return false;

    log (LoggerId::general, logWarn,
         "DataTreeFIFO: dropped {} changes on their way to side B and {} on their way to side A (ring full, or "
         "deeper than {} levels); asking for a full re-install",
         droppedToB, droppedToA, DataTreePath::maxDepth);

    if (reinstallRequest)
        reinstallRequest();

    return true;
}

void DataTreeFIFO::applyMessage (Side& side, const DataTreeMessage& message, DataTree::Listener* echoListener)
{
    auto node = resolvePath (message.path, side.tree);
    if (! node.isValid())
        return;

    std::visit (
        [&node, echoListener] (const auto& change)
        {
            using Kind = std::decay_t<decltype (change)>;
            if constexpr (std::is_same_v<Kind, DataTreeMessage::AddChild>)
                node.addChild (change.child, change.index, nullptr);
            else if constexpr (std::is_same_v<Kind, DataTreeMessage::RemoveChild>)
                node.removeChild (change.index, nullptr);
            else if constexpr (std::is_same_v<Kind, DataTreeMessage::SetProperty>)
                node.setProperty (change.name, change.value, nullptr, echoListener);
            else
                node.removeProperty (change.name, nullptr);
        },
        message.change);
}

void DataTreeFIFO::timerCallback()
{
    reportDroppedMessages();
}
} // namespace tolvin
