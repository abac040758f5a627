#pragma once

#include "foundation/data_tree_fifo.h"
#include "foundation/garbage_collector.h"

namespace tolvin
{
/** Whether the node is a "Node" whose "nodeType" reads "Sampler". */
bool isSamplerNode (const DataTree& tree);

/** Whether a message posted from mainTree is a change the sample-set filter
    handles by itself: any change of a sampler node except adding or removing a
    child other than a "SampleSet". Changes of other nodes are not. */
bool isSampleSetChildChange (const DataTreeMessage& message, const DataTree& mainTree);

/** Keeps sample sets out of a real-time copy: changes of a "Sample" or
    "SampleSet" node are dropped. A "SampleSet" added under a sampler node is
    sent and held in the collector, and released when it is removed again, so
    that the copy never frees it. Hang it on the main tree's outgoing list;
    message thread only. */
class SampleSetFilter final : public DataTreeFIFO::MessageFilter
{
public:
    explicit SampleSetFilter (GarbageCollector<int, DataTree>::Clock clock = {});

    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& mainTree) override;

    /** Holds the sample sets that a sampler node of a fresh copy already has. */
    void registerTree (const DataTree& node, const DataTree& root);

    GarbageCollector<int, DataTree>& getCollector() noexcept { return collector; }

private:
    GarbageCollector<int, DataTree> collector;
};
} // namespace tolvin
