/*
 * Runs, resets and destroys the nodes of a graph whose state has been prepared elsewhere in the
 * class. Block processing, resets and mode changes walk getProcessingOrder(), which is empty
 * without a state, so they reach no node until then. A node's change only sets needsPrepare and
 * tells the owner; the current state stays and can still be processed.
 */
#include "engine/audio_graph.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    /** Destroys the nodes first to last (a vector's own destruction order is not promised). */
    void destroyInOrder (std::vector<std::unique_ptr<AudioProcessorNode>>& list)
    {
        for (auto& node : list)
            node.reset();
        list.clear();
    }
} // namespace

AudioGraph::AudioGraph() = default;

AudioGraph::~AudioGraph()
{
    // Goes first because tearDown follows the plain node pointers in the state's order, so those
    // nodes must still exist.
    dropState();
    destroyInOrder (latencyNodes);
    destroyInOrder (nodes);
}

void AudioGraph::NodeListener::latencyChanged (int)
{
    nodeChanged();
}

void AudioGraph::NodeListener::nodeChanged()
{
    needsPrepare = true;
    if (graphListener != nullptr)
        graphListener->graphChanged();
}

void AudioGraph::setListener (Listener* newListener) noexcept
{
    nodeListener.graphListener = newListener;
}

void AudioGraph::setNonRealtime (bool isNonRealtime)
{
    if (isNonRealtime == nonRealtime)
        return;

    nonRealtime = isNonRealtime;
    for (auto* node : getProcessingOrder())
        node->setNonRealtime (nonRealtime);
}

bool AudioGraph::isPrepared() const noexcept
{
    return state.has_value();
}

void AudioGraph::process (const BlockContext& context)
{
    for (auto* node : getProcessingOrder())
        node->processWithPorts (context);
}

void AudioGraph::reset()
{
    for (auto* node : getProcessingOrder())
        resetNode (*node);
}

void AudioGraph::softReset()
{
    for (auto* node : getProcessingOrder())
        node->softReset();
}

void AudioGraph::resetNode (AudioProcessorNode& node)
{
    node.resetWithPorts();
}

const std::vector<AudioProcessorNode*>& AudioGraph::getEventProducers() const noexcept
{
    return eventProducers;
}

void AudioGraph::dropState()
{
    if (! state)
        return;

    tearDown (state->order);
    state.reset();
}

void AudioGraph::clear()
{
    dropState();
    // The name maps and lists hold plain pointers, so they are emptied around the destruction in
    // such a way that eventProducers and topology are gone before the nodes they point to.
    topology = {};
    preparedNames.clear();
    dottedPrefixes.clear();
    eventsDestinations.clear();
    destroyInOrder (latencyNodes);
    eventProducers.clear();
    destroyInOrder (nodes);
    needsPrepare = true;
}

std::span<AudioProcessorNode* const> AudioGraph::getProcessingOrder() const noexcept
{
    // The span looks into the state's own vector, so it must not be kept past dropState().
    if (! state)
        return {};

    return state->order;
}

juce::String AudioGraph::getNodeName (const AudioProcessorNode& node) const
{
    // The maps are keyed by name, so finding a node is a linear scan; preparedNames comes second
    // and adds the delay nodes, which the pending topology lacks.
    for (const auto* names : { &topology.nodes, &preparedNames })
    {
        const auto found =
            std::find_if (names->begin(), names->end(), [&] (const auto& entry) { return entry.second == &node; });
        if (found != names->end())
            return found->first;
    }

    return {};
}

std::uint64_t AudioGraph::getBufferCount() const noexcept
{
    return plan.bufferCount;
}
} // namespace tolvin
