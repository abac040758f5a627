#pragma once

#include "foundation/data_tree_fifo.h"
#include "foundation/garbage_collector.h"

namespace tolvin
{
/** Whether the value holds a counted reference (a string, an object or an
    array), which the side that drops its last reference would free. */
bool isReferenceCounted (const juce::var& value);

/** Keeps every reference-counted property value sent to a real-time copy alive
    in its collector until at least two seconds after the copy stopped using it
    (a new value or a removal of that property), so that the copy never frees
    it. Every message passes. Hang it on the main tree's outgoing list;
    message thread only. */
class RefCountedPropertyFilter final : public DataTreeFIFO::MessageFilter
{
public:
    explicit RefCountedPropertyFilter (GarbageCollector<juce::Identifier, juce::var>::Clock clock = {});

    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& mainTree) override;

    /** Holds the reference-counted values that node of a fresh copy already has. */
    void registerTree (const DataTree& node, const DataTree& root);

    GarbageCollector<juce::Identifier, juce::var>& getCollector() noexcept { return collector; }

private:
    GarbageCollector<juce::Identifier, juce::var> collector;
};
} // namespace tolvin
