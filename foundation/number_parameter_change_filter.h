#pragma once

#include "foundation/data_tree_fifo.h"

namespace tolvin
{
/** Turns changes of one configuration parameter into one asynchronous action
    on the message thread: a "value" set on a "NumberParameter" whose
    "__objectName" is the parameter name, under a "Node" whose "nodeType" is
    the node type name. Every message passes. Hang it on the main tree's
    outgoing list; message thread only. */
class NumberParameterChangeFilter final : public DataTreeFIFO::MessageFilter, private juce::AsyncUpdater
{
public:
    NumberParameterChangeFilter (juce::String nodeType, juce::String parameterName, UniqueFunction<void()> action);
    ~NumberParameterChangeFilter() override;

    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& mainTree) override;

private:
    void handleAsyncUpdate() override;

    juce::String nodeTypeName;
    juce::String parameter;
    UniqueFunction<void()> action;
};
} // namespace tolvin
