#pragma once

#include <juce_core/juce_core.h>

namespace tolvin::test
{
/** The type name of a node class, as a node tree's "nodeType" holds it. */
template <typename Node>
juce::var nodeTypeValue()
{
    return juce::String (Node::typeName.data(), Node::typeName.size());
}
} // namespace tolvin::test
