/*
 * Records the edits that build up the graph: nodes by name, and connections between their ports in
 * one set per kind. Nothing is wired or ordered here; adding a node or connecting ports raises
 * needsPrepare, so that the next prepare rebuilds from the topology. Port paths are split at dots,
 * which node names may contain too, and this is why addNode refuses a name that extends another
 * one by a dotted part.
 */
#include "engine/audio_graph.h"

#include "foundation/logging.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    /** Calls visit with every part of the name before one of its dots (fx and fx.eq of fx.eq.band). */
    template <typename Visit>
    void forEachDottedPrefix (const juce::String& name, Visit&& visit)
    {
        for (int dot = name.indexOfChar ('.'); dot >= 0; dot = name.indexOfChar (dot + 1, '.'))
            visit (name.substring (0, dot));
    }
} // namespace

bool AudioGraph::ConnectionOrder::operator() (const Connection& a, const Connection& b) const
{
    // Ordering by path text rather than by address keeps the wiring order the same from run to
    // run. An equal source port and destination path mean a duplicate, which the set refuses.
    if (a.source.node == b.source.node && a.source.port == b.source.port)
        return a.destination.path.compare (b.destination.path) < 0;

    return a.source.path.compare (b.source.path) < 0;
}

bool AudioGraph::addNode (std::unique_ptr<AudioProcessorNode> node, const juce::String& name)
{
    if (name.isNotEmpty())
    {
        // Equal names clash, and so does a name with another one followed by a dot (fx and fx.eq, not fx and fxeq).
        auto clash = topology.nodes.contains (name) ? name : juce::String();
        forEachDottedPrefix (name,
                             [&] (const juce::String& prefix)
                             {
                                 if (clash.isEmpty() && topology.nodes.contains (prefix))
                                     clash = prefix;
                             });
        // Catches the shorter name arriving second: once fx.eq.band was added, dottedPrefixes maps
        // fx and fx.eq to it, so adding fx clashes.
        if (const auto extended = dottedPrefixes.find (name); clash.isEmpty() && extended != dottedPrefixes.end())
            clash = extended->second;

        if (clash.isNotEmpty())
        {
            luaError ("Node with name {} cannot be created because a node with the name {} already exists", name,
                      clash);
            return false;
        }

        forEachDottedPrefix (name, [&] (const juce::String& prefix) { dottedPrefixes.try_emplace (prefix, name); });
    }

    if (node->clearOutputEvents())
        eventProducers.push_back (node.get());

    node->setListener (&nodeListener);
    topology.nodes.emplace (name, node.get());
    // Moved last, because the lines above still need the pointer.
    nodes.push_back (std::move (node));
    needsPrepare = true;
    return true;
}

std::optional<AudioGraph::PortReference> AudioGraph::findPort (const juce::String& path) const
{
    // For fx.eq.audio the split is tried as node fx with port eq.audio, then as node fx.eq with
    // port audio. A path without a dot finds nothing.
    for (int dot = path.indexOfChar ('.'); dot >= 0; dot = path.indexOfChar (dot + 1, '.'))
    {
        const auto entry = topology.nodes.find (path.substring (0, dot));
        if (entry == topology.nodes.end())
            continue;

        const auto portName = path.substring (dot + 1);
        for (auto* port : entry->second->getPorts())
            if (port->getName().toString() == portName)
                return PortReference { path, entry->second, port };
    }

    return std::nullopt;
}

AudioGraph::PortReference AudioGraph::makePortReference (const juce::String& nodeName, AudioProcessorNode& node,
                                                         const juce::Identifier& portName)
{
    const auto& ports = node.getPorts();
    const auto found =
        std::find_if (ports.begin(), ports.end(), [&] (const Port* port) { return port->getName() == portName; });
    // Where assertions are compiled out, a missing port gives a reference with a null port, which
    // wiring skips.
    jassert (found != ports.end());
    return { nodeName + "." + portName.toString(), &node, found == ports.end() ? nullptr : *found };
}

bool AudioGraph::connect (ConnectionSet& connections, const PortReference& source, const PortReference& destination)
{
    // Set even when the connection turns out to be a duplicate.
    needsPrepare = true;
    return connections.insert ({ source, destination }).second;
}

bool AudioGraph::connectAudio (const PortReference& source, const PortReference& destination)
{
    return connect (topology.audio, source, destination);
}

bool AudioGraph::connectModulation (const PortReference& source, const PortReference& destination)
{
    return connect (topology.modulation, source, destination);
}

bool AudioGraph::connectEvents (const PortReference& source, const PortReference& destination)
{
    if (! connect (topology.events, source, destination))
        return false;

    // Lets hasEventsConnectionInto answer by port without walking the connections.
    eventsDestinations.insert (destination.port);
    return true;
}

bool AudioGraph::hasEventsConnectionInto (const PortReference& destination) const
{
    return eventsDestinations.contains (destination.port);
}
} // namespace tolvin
