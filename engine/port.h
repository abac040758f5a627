#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** A connection point of a node. The node holds its ports as members and
    registers them with AudioProcessorNode::addPort; the graph finds a port by
    its name among its node's ports. */
class Port
{
public:
    explicit Port (const juce::Identifier& portName) : name (portName) {}
    virtual ~Port() = default;

    /** The port kind as text, for messages ("Audio Input", "Modulation Input", ...). */
    virtual juce::String getType() const = 0;
    /** True for ports that receive connections. */
    virtual bool isInput() const = 0;

    /** The name by which connections reach the port ("node.name"). */
    const juce::Identifier& getName() const noexcept { return name; }

private:
    juce::Identifier name;

    JUCE_DECLARE_NON_COPYABLE (Port)
};
} // namespace tolvin
