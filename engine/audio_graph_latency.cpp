/*
 * Delays audio and modulation connections that would reach their destination early, so that
 * signals from paths of different latency meet in step. A trial build measures the latency
 * gathered up to each node; a connection that falls short gets a delay node spliced in, in a new
 * topology that leaves the given one unchanged. Event connections are passed on undelayed, with a
 * warning. The trial wires the real ports, so it is torn down before the result goes to the final
 * build.
 */
#include "engine/audio_graph.h"

#include "engine/audio_latency_node.h"
#include "foundation/logging.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    constexpr const char* latencyNodePrefix = "__latencyNode";

    /** The name under which the map holds the node; empty when it holds it under none. */
    juce::String findName (const std::unordered_map<juce::String, AudioProcessorNode*>& names,
                           const AudioProcessorNode* node)
    {
        const auto found =
            std::find_if (names.begin(), names.end(), [&] (const auto& entry) { return entry.second == node; });
        return found == names.end() ? juce::String() : found->first;
    }
} // namespace

std::optional<AudioGraph::Topology>
AudioGraph::compensateLatency (const Topology& topology, double sampleRate, int maxBlockSize,
                               std::vector<std::unique_ptr<AudioProcessorNode>>& latencyNodes)
{
    // Building also prepares the nodes, which fills in the accumulated latencies used below. A
    // cycle yields nothing, and the trial has then already unwired itself.
    const auto trial = buildProcessingState (topology, sampleRate, maxBlockSize);
    if (! trial)
        return std::nullopt;

    const std::unordered_map<const AudioProcessorNode*, std::int32_t> accumulated (trial->accumulated.begin(),
                                                                                   trial->accumulated.end());
    const auto accumulatedOf = [&] (const AudioProcessorNode* node)
    {
        const auto found = accumulated.find (node);
        return found == accumulated.end() ? 0 : found->second;
    };
    // The destination's input latency less the source's accumulated latency. Negative only for a
    // connection from a latent node to its own input, which forms no ordering edge and is left undelayed.
    const auto delayOf = [&] (const Connection& connection)
    {
        // With sources at 64 and 0 and a destination that adds 10 itself, the destination
        // accumulates 74: the delays are 74 - 10 - 64 = 0 and 74 - 10 - 0 = 64.
        return accumulatedOf (connection.destination.node) - connection.destination.node->getLatency()
               - accumulatedOf (connection.source.node);
    };

    Topology result;
    result.nodes = topology.nodes;

    // A script may name its own nodes like delay nodes: take the next number nobody uses.
    auto nextNumber = latencyNodes.size();
    const auto nextFreeName = [&]
    {
        auto name = latencyNodePrefix + juce::String (nextNumber++);
        while (result.nodes.contains (name))
            name = latencyNodePrefix + juce::String (nextNumber++);
        return name;
    };

    for (auto [connections, resultSet] :
         { std::pair { &topology.audio, &result.audio }, std::pair { &topology.modulation, &result.modulation } })
    {
        for (const auto& connection : *connections)
        {
            const auto delay = delayOf (connection);
            if (delay <= 0)
            {
                resultSet->insert (connection);
                continue;
            }

            const auto name = nextFreeName();
            // The caller's vector owns the delay node and the topology merely points at it, so the
            // vector must outlive the result.
            auto& delayNode = *latencyNodes.emplace_back (std::make_unique<AudioLatencyNode> (delay));
            result.nodes.emplace (name, &delayNode);
            // The leg into the delay node is audio even for a modulation connection; the leg out
            // of it keeps the original kind.
            result.audio.insert ({ connection.source, makePortReference (name, delayNode, ids::audioIn) });
            resultSet->insert ({ makePortReference (name, delayNode, ids::audioOut), connection.destination });
        }
    }

    for (const auto& connection : topology.events)
    {
        result.events.insert (connection);
        if (delayOf (connection) < 1)
            continue;

        const auto sourceName = findName (result.nodes, connection.source.node);
        const auto destinationName = findName (result.nodes, connection.destination.node);
        if (sourceName.isNotEmpty() && destinationName.isNotEmpty())
            luaWarning ("Latency compensation has not been added for connection from \"{}\" to \"{}\"",
                        sourceName + "." + connection.source.port->getName().toString(),
                        destinationName + "." + connection.destination.port->getName().toString());
    }

    // Without this the final build would add its sources on top of the trial's, and the undelayed
    // signal would be mixed with the delayed one.
    tearDown (trial->order);
    return result;
}
} // namespace tolvin
