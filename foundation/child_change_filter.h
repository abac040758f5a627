#pragma once

#include "foundation/data_tree_fifo.h"

#include <functional>

namespace tolvin
{
/** Turns structural changes of the main tree into one rebuild on the message
    thread: an added or removed child that the predicate does not call handled
    triggers the action asynchronously, and every message is dropped until the
    action has run (the rebuild sends a fresh copy). Hang it on the main tree's
    outgoing list; message thread only. */
class ChildChangeFilter final : public DataTreeFIFO::MessageFilter, private juce::AsyncUpdater
{
public:
    /** Whether a child change (message, main tree) is handled without a rebuild. */
    using Predicate = std::function<bool (const DataTreeMessage&, const DataTree&)>;

    ChildChangeFilter (UniqueFunction<void()> rebuild, Predicate isHandledChange);
    ~ChildChangeFilter() override;

    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& mainTree) override;

private:
    void handleAsyncUpdate() override;

    UniqueFunction<void()> action;
    Predicate isHandled;
};
} // namespace tolvin
