#pragma once

#include "engine/parameter_messages.h"
#include "foundation/array_map.h"
#include "foundation/data_tree.h"

#include <optional>

namespace tolvin
{
/** A list a node reads once when it is built: the "value" array of the node
    tree's child named after it. Later changes are refused with an error; the
    node keeps reading the first array. The child is never created. */
class ImmutableArrayParameter final : public DataTree::Listener
{
public:
    /** kind names the node in messages ("EventMonitor", "MultibandMeter", ...). */
    ImmutableArrayParameter (const juce::String& kind, const DataTree& nodeTree, const juce::String& arrayName);

    /** The array read at construction, or null when the child or its array was missing. */
    const var::ArrayMap* getArray() const noexcept { return array.get(); }

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

private:
    juce::String kind;
    DataTree tree;
    // Made once the child is found.
    std::optional<ParameterMessages> messages;
    juce::ReferenceCountedObjectPtr<var::ArrayMap> array;

    JUCE_DECLARE_NON_COPYABLE (ImmutableArrayParameter)
};
} // namespace tolvin
