/*
 * Turns a tree of graphs, nodes and cables into named nodes and pending connections of one flat
 * graph. Nesting survives only as dotted name prefixes, which build extends at each level and puts
 * before node names and cable ends alike. A faulty child is logged and left out while its siblings
 * are still built. Nothing is ordered or wired here; that is left to the graph's preparation.
 */
#include "engine/audio_graph.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    juce::String readText (const DataTree& tree, const juce::Identifier& property)
    {
        return tree.getProperty (property).toString();
    }

    /** A message that names its subject in double quotes. */
    juce::String quoted (const juce::String& subject, const juce::String& tail)
    {
        return "\"" + subject + "\"" + tail;
    }

    /** One cable's ends as they stand while it is resolved, and its report line. */
    struct CableEnds
    {
        juce::String from;
        juce::String to;

        void report (const juce::String& message) const
        {
            // The doubled braces print as single ones, so the line shows the two ends in the form
            // of a Lua table.
            luaError ("{} for {} {{{}=\"{}\", {}=\"{}\"}}", message, ids::Cable.toString(), ids::from.toString(), from,
                      ids::to.toString(), to);
        }
    };

    /** Replaces an end that names an alias by the aliased path. */
    juce::String resolveAlias (const AudioGraph::AliasTable& aliases, const juce::String& end)
    {
        // Looked up once: an alias whose path is itself an alias is not followed further.
        const auto alias = aliases.find (end);
        return alias != aliases.end() ? alias->second : end;
    }

    /** Connects an audio output to an audio input or a modulation parameter. */
    void connectFromAudio (AudioGraph& graph, const CableEnds& ends, const AudioGraph::PortReference& source,
                           const AudioGraph::PortReference& destination)
    {
        // The port's class selects the connection set, because the connect calls do not check it.
        if (dynamic_cast<AudioInput*> (destination.port) != nullptr)
        {
            if (! graph.connectAudio (source, destination))
                ends.report ("Duplicate audio connection");
        }
        else if (dynamic_cast<ModParameter*> (destination.port) != nullptr)
        {
            if (! graph.connectModulation (source, destination))
                ends.report ("Duplicate modulation connection");
        }
        else
        {
            ends.report (quoted (ids::to.toString(), " must be an Audio Input or Modulation Input"));
        }
    }

    /** Connects an events output to an events input that has no connection yet. */
    void connectFromEvents (AudioGraph& graph, const CableEnds& ends, const AudioGraph::PortReference& source,
                            const AudioGraph::PortReference& destination)
    {
        // The first cable into an events input wins. An exact repeat is caught by the same test,
        // which is why the result of connectEvents needs no check.
        if (dynamic_cast<EventsInput*> (destination.port) == nullptr)
            ends.report (quoted (ids::to.toString(), " must be an Events Input"));
        else if (graph.hasEventsConnectionInto (destination))
            ends.report (quoted (destination.path, " can only have one connection"));
        else
            graph.connectEvents (source, destination);
    }
} // namespace

void AudioGraph::build (AudioGraph& graph, const DataTree& tree, const NodeCreationFunction& createNode,
                        const EngineEnvironmentView& environment, const AliasTable& aliases, const juce::String& prefix)
{
    // Nested graphs first, so that the cables of this level can reach their nodes.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (const auto child = tree.getChild (i); child.getType() == ids::AudioGraph)
            buildNestedGraph (graph, child, createNode, environment, aliases, prefix);

    // The nested nodes are already in the graph, so a node fx at this level is refused if a nested
    // graph has added fx.eq.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (const auto child = tree.getChild (i); child.getType() == ids::Node)
            buildNode (graph, child, createNode, environment, prefix);

    // Cables come last because findPort sees only nodes already added; the order of nodes and
    // cables in the tree therefore doesn't matter.
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (const auto child = tree.getChild (i); child.getType() == ids::Cable)
            buildCable (graph, child, aliases, prefix);
}

void AudioGraph::buildNestedGraph (AudioGraph& graph, const DataTree& child, const NodeCreationFunction& createNode,
                                   const EngineEnvironmentView& environment, const AliasTable& aliases,
                                   const juce::String& prefix)
{
    // Without a name there is no prefix to tell the inner nodes from those of this level, so the
    // whole nested graph is skipped.
    const auto name = readText (child, ids::objectName);
    if (name.isEmpty())
    {
        luaError ("Name not defined for AudioGraph");
        return;
    }

    // The prefix grows by one part per level: a node osc in graph b inside graph a is added as
    // a.b.osc. The nested level is finished, cables included, before this returns.
    build (graph, child, createNode, environment, aliases, prefix + name + ".");
}

void AudioGraph::buildNode (AudioGraph& graph, const DataTree& child, const NodeCreationFunction& createNode,
                            const EngineEnvironmentView& environment, const juce::String& prefix)
{
    // The type text is read only for the messages; createNode gets the whole child and picks the
    // node from it.
    const auto name = readText (child, ids::objectName);
    const auto nodeType = readText (child, ids::nodeType);

    if (name.isEmpty())
    {
        luaError ("Name not defined for Node with nodeType: {}", nodeType);
        return;
    }

    auto node = createNode (child, environment);
    if (node == nullptr)
    {
        luaError ("nodeType not known: {}", nodeType);
        return;
    }

    // The result can be ignored, since addNode logs a refusal itself. After a clash of equal
    // names, cables to that name reach the node added first.
    graph.addNode (std::move (node), prefix + name);
}

void AudioGraph::buildCable (AudioGraph& graph, const DataTree& child, const AliasTable& aliases,
                             const juce::String& prefix)
{
    // Aliases are resolved before the prefix is added, so inside a nested graph an aliased path
    // counts from that graph, too.
    CableEnds ends { resolveAlias (aliases, readText (child, ids::from)),
                     resolveAlias (aliases, readText (child, ids::to)) };

    // The empty checks must precede the prefix: with fx. in front, a missing end would no longer
    // be empty.
    if (ends.from.isEmpty())
        return ends.report (quoted (ids::from.toString(), " has not been defined"));
    if (ends.to.isEmpty())
        return ends.report (quoted (ids::to.toString(), " has not been defined"));

    // Reports from here on show the full path. As the prefix is always added, a cable can reach
    // its own level and those nested in it, but not an outer one.
    ends.from = prefix + ends.from;
    ends.to = prefix + ends.to;

    const auto source = graph.findPort (ends.from);
    if (! source)
        return ends.report (quoted (ids::from.toString(), " port not found"));
    const auto destination = graph.findPort (ends.to);
    if (! destination)
        return ends.report (quoted (ids::to.toString(), " port not found"));

    // The source's class decides which destinations are allowed. Each path through this method
    // ends after at most one report.
    if (dynamic_cast<AudioOutput*> (source->port) != nullptr)
        connectFromAudio (graph, ends, *source, *destination);
    else if (dynamic_cast<EventsOutput*> (source->port) != nullptr)
        connectFromEvents (graph, ends, *source, *destination);
    else
        ends.report (quoted (ids::from.toString(), " must be an Audio Output or Events Output"));
}
} // namespace tolvin
