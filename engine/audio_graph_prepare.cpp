/*
 * Turns the edited topology into a node order, wired ports and assigned buffers. A full
 * preparation drops the old state, bypasses pass-throughs, adds latency compensation, then orders,
 * wires and prepares the nodes before it plans the buffers. While needsPrepare is unset, the
 * existing state is kept and its nodes are just prepared again. Wiring lives in the destination
 * ports, so each build must start from unwired ports and a discarded one has to be torn down.
 */
#include "engine/audio_graph.h"

#include "foundation/logging.h"

#include <algorithm>
#include <unordered_set>

namespace tolvin
{
namespace
{
    using Edges = std::vector<std::pair<AudioProcessorNode*, AudioProcessorNode*>>;

    // The standard library has no hash for pairs. Weighting the first pointer normally keeps an
    // edge and its reverse from hashing alike.
    struct EdgeHash
    {
        std::size_t operator() (const std::pair<AudioProcessorNode*, AudioProcessorNode*>& edge) const noexcept
        {
            const std::hash<const void*> hash;
            return hash (edge.first) * 31u + hash (edge.second);
        }
    };

    /** The topology's nodes by name, ascending. */
    std::vector<AudioProcessorNode*> sortByName (const AudioGraph::Topology& topology)
    {
        // The map's iteration order is unspecified; sorting by name makes the processing order,
        // which follows from this list, reproducible.
        std::vector<std::pair<juce::String, AudioProcessorNode*>> named (topology.nodes.begin(), topology.nodes.end());
        std::sort (named.begin(), named.end(),
                   [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });

        std::vector<AudioProcessorNode*> sorted;
        sorted.reserve (named.size());
        for (const auto& entry : named)
            sorted.push_back (entry.second);
        return sorted;
    }

    // Registers the source with the destination port according to the ports' actual types: an
    // audio output can feed an audio input or a parameter, an events output an events input. Any
    // other pairing, null ports included, does nothing.
    void wire (const AudioGraph::Connection& connection)
    {
        const auto* output = dynamic_cast<const AudioOutput*> (connection.source.port);

        if (auto* input = dynamic_cast<AudioInput*> (connection.destination.port); input != nullptr && output)
            input->addSource (*output);
        else if (auto* parameter = dynamic_cast<ModParameter*> (connection.destination.port);
                 parameter != nullptr && output)
            parameter->addSource (*output);
        else if (auto* eventsInput = dynamic_cast<EventsInput*> (connection.destination.port))
            if (const auto* eventsOutput = dynamic_cast<const EventsOutput*> (connection.source.port))
                eventsInput->connect (*eventsOutput);
    }

    /** Stack-based topological sort: of nodes ready together, the one pushed last runs first.
        Nothing when the edges form a cycle. */
    std::optional<std::vector<AudioProcessorNode*>> order (const std::vector<AudioProcessorNode*>& sorted,
                                                           const Edges& edges)
    {
        std::unordered_map<AudioProcessorNode*, std::size_t> incoming;
        std::unordered_map<AudioProcessorNode*, std::vector<AudioProcessorNode*>> outgoing;
        for (const auto& [source, destination] : edges)
        {
            ++incoming[destination];
            outgoing[source].push_back (destination);
        }

        std::vector<AudioProcessorNode*> stack;
        for (auto* node : sorted)
            if (! incoming.contains (node))
                stack.push_back (node);

        std::vector<AudioProcessorNode*> result;
        result.reserve (sorted.size());
        while (! stack.empty())
        {
            auto* node = stack.back();
            stack.pop_back();
            result.push_back (node);

            for (auto* destination : outgoing[node])
                if (--incoming[destination] == 0)
                    stack.push_back (destination);
        }

        // Nodes on a cycle, and those behind it, never reach a count of zero. With a feeding b and
        // b feeding a, both start at 1, the stack stays empty and 0 of 2 nodes come out.
        if (result.size() != sorted.size())
            return std::nullopt;

        return result;
    }
} // namespace

bool AudioGraph::prepare (double sampleRate, int maxBlockSize)
{
    if (std::exchange (needsPrepare, false))
        return fullPrepare (sampleRate, maxBlockSize);

    // After a failed full preparation there is no state, and the build is not tried again until
    // needsPrepare is set.
    if (! state)
        return false;

    // A new block size changes the pool but not the buffer plan; the buffers are assigned again
    // because the pool was reallocated.
    if (poolBlockSize != static_cast<std::uint64_t> (std::max (0, maxBlockSize)))
    {
        poolBlockSize = static_cast<std::uint64_t> (std::max (0, maxBlockSize));
        allocatePool();
        assignBuffers();
    }

    prepareNodes (*state, sampleRate, maxBlockSize);
    return true;
}

bool AudioGraph::fullPrepare (double sampleRate, int maxBlockSize)
{
    // The old order and names can point at delay nodes, so they go before latencyNodes destroys
    // those.
    dropState();
    preparedNames.clear();
    latencyNodes.clear();

    // The pass-throughs come out of a copy, so the edited topology keeps them for the next
    // preparation.
    auto compensated = compensateLatency (removePassThroughs (topology), sampleRate, maxBlockSize, latencyNodes);
    if (compensated)
    {
        state = buildProcessingState (*compensated, sampleRate, maxBlockSize);
        preparedNames = std::move (compensated->nodes);
    }

    if (! state)
    {
        luaError ("Audio graph contains cycles!");
        return false;
    }

    plan = makeBufferPlan (*state);

    const auto blockSize = static_cast<std::uint64_t> (std::max (0, maxBlockSize));
    if (plan.bufferCount != poolBufferCount || blockSize != poolBlockSize)
    {
        poolBufferCount = plan.bufferCount;
        poolBlockSize = blockSize;
        allocatePool();
    }

    // Needed even when the pool keeps its size, because the plan is new.
    assignBuffers();

    // Delay nodes were created during this preparation and have not been told the mode yet.
    for (auto* node : state->order)
        node->setNonRealtime (nonRealtime);

    return true;
}

std::optional<AudioGraph::ProcessingState> AudioGraph::buildProcessingState (const Topology& topology,
                                                                             double sampleRate, int maxBlockSize)
{
    const auto sorted = sortByName (topology);
    const std::unordered_set<AudioProcessorNode*> members (sorted.begin(), sorted.end());

    Edges edges;
    std::unordered_set<std::pair<AudioProcessorNode*, AudioProcessorNode*>, EdgeHash> known;
    for (const auto* connections : { &topology.audio, &topology.modulation, &topology.events })
    {
        for (const auto& connection : *connections)
        {
            const std::pair edge { connection.source.node, connection.destination.node };
            // A self-connection would keep its node from ever becoming ready, and so would a
            // source outside the topology; both are left out of the ordering but still wired
            // below. Parallel connections between two nodes count as one edge.
            if (edge.first != edge.second && members.contains (edge.first) && members.contains (edge.second)
                && known.insert (edge).second)
                edges.push_back (edge);

            wire (connection);
        }
    }

    auto ordered = order (sorted, edges);
    if (! ordered)
    {
        // Undone here, so that the next preparation wires every connection exactly once.
        tearDown (sorted);
        return std::nullopt;
    }

    ProcessingState result { std::move (*ordered), std::move (edges), {} };
    prepareNodes (result, sampleRate, maxBlockSize);
    return result;
}

void AudioGraph::prepareNodes (ProcessingState& processingState, double sampleRate, int maxBlockSize)
{
    auto& accumulated = processingState.accumulated;
    accumulated.clear();

    std::unordered_map<const AudioProcessorNode*, std::vector<const AudioProcessorNode*>> sourcesOf;
    for (const auto& [source, destination] : processingState.edges)
        sourcesOf[destination].push_back (source);

    std::unordered_map<const AudioProcessorNode*, std::int32_t> accumulatedOf;
    for (auto* node : processingState.order)
    {
        // The slowest source counts: sources at 0 and 128 give 128, and a node adding 32 itself is
        // recorded at 160. This relies on the order putting sources before their destinations.
        std::int32_t inputLatency = 0;
        if (const auto sources = sourcesOf.find (node); sources != sourcesOf.end())
            for (const auto* source : sources->second)
                if (const auto found = accumulatedOf.find (source); found != accumulatedOf.end())
                    inputLatency = std::max (inputLatency, found->second);

        // Runs before getLatency is read, so that a latency the node settles while preparing is
        // counted.
        node->prepareWithPorts (sampleRate, maxBlockSize, inputLatency);

        const auto nodeLatency = node->getLatency() + inputLatency;
        accumulated.emplace_back (node, nodeLatency);
        accumulatedOf[node] = nodeLatency;
    }
}

// Clears the receiving ports alone, since those are the ones wire registers sources with. The
// nodes must still be alive.
void AudioGraph::tearDown (std::span<AudioProcessorNode* const> wiredNodes)
{
    for (auto* node : wiredNodes)
    {
        for (auto* port : node->getPorts())
        {
            if (auto* input = dynamic_cast<AudioInput*> (port))
                input->clearSources();
            else if (auto* parameter = dynamic_cast<ModParameter*> (port))
                parameter->clearSources();
            else if (auto* eventsInput = dynamic_cast<EventsInput*> (port))
                eventsInput->disconnect();
        }
    }
}
} // namespace tolvin
