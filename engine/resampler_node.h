#pragma once

#include "engine/audio_graph_holder.h"
#include "engine/resampled_audio_graph.h"

#include <cmath>
#include <memory>
#include <type_traits>

namespace tolvin
{
/** A node that runs an inner graph, described by its own tree, at another
    sample rate. The policy (a ResampledAudioGraph::Policy constructible from
    nothing) chooses the rate, the converters and the latency; nodeTypeName
    names the node type in messages.

    The node shows its outer graph only the ports its tree exposes
    ("ExposeAudioInput", "ExposeAudioOutput", "ExposeModulationInput", each
    with the inner port's path as "port"): audio inputs first, then audio
    outputs, then modulation inputs. Its latency is the whole conversion's
    and the inner graph's in outer samples; a change inside the inner graph
    is reported as the node's own, so the outer graph prepares again.

    Derived node types read their parameters before calling prepare, and
    reach the policy through getPolicy. */
template <typename PolicyType, const char* nodeTypeName>
class ResamplerNode : public AudioProcessorNode
{
public:
    using Policy = PolicyType;
    static_assert (std::is_base_of_v<ResampledAudioGraph::Policy, Policy>);

    /** Builds the inner graph with createNode (used only here), creates the
        exposures and logs those the inner graph cannot serve. */
    ResamplerNode (const DataTree& tree, const NodeCreationFunction& createNode,
                   const EngineEnvironmentView& environment)
        : ResamplerNode (tree, createNode, environment, std::make_unique<Policy>())
    {
    }

    ~ResamplerNode() override { graph.getInnerGraph().setListener (nullptr); }

    /** Wires the exposures, prepares the inner graph and the exposed outputs,
        takes over the latency and resets. */
    void prepare (double sampleRate, int maxBlockSize) override
    {
        graph.connectExposures (exposures);
        graph.prepare (sampleRate, maxBlockSize);

        for (const auto& output : exposures.getAudioOutputs())
            output->updateChannels (sampleRate, maxBlockSize);

        setLatency (static_cast<int> (std::round (graph.getLatency())));
        reset();
    }

    void process (const BlockContext& context) override { graph.process (context); }
    void reset() override { graph.reset(); }
    void softReset() override { graph.softReset(); }
    void resetWhenIdle() override { graph.resetWhenIdle(); }
    bool clearOutputEvents() override { return graph.clearOutputEvents(); }
    void setInputLatency (int samples) override { graph.setInputLatency (samples); }

    const ResampledAudioGraph& getResampledGraph() const noexcept { return graph; }
    const AudioGraphHolder& getExposures() const noexcept { return exposures; }

protected:
    /** The policy of the inner graph, for the derived node's parameters. */
    Policy& getPolicy() noexcept { return policy; }

    /** Flags every exposed output silent for this block: what an invalid node sends. */
    void setOutputsSilent() noexcept
    {
        for (const auto& output : exposures.getAudioOutputs())
            output->setSilent();
    }

private:
    /** Passes a change of the inner graph on as a change of the node. */
    class SubGraphListener final : public AudioGraph::Listener
    {
    public:
        explicit SubGraphListener (ResamplerNode& owner) noexcept : node (owner) {}
        void graphChanged() override { node.notifyNodeChanged(); }

    private:
        ResamplerNode& node;
    };

    ResamplerNode (const DataTree& tree, const NodeCreationFunction& createNode,
                   const EngineEnvironmentView& environment, std::unique_ptr<Policy> ownedPolicy)
        : nodeTree (tree), policy (*ownedPolicy), graph (std::move (ownedPolicy), tree, createNode, environment)
    {
        exposures.createExposures (tree,
                                   [this] (const juce::String& path) { return graph.getExposedOutputLayout (path); });
        exposures.registerPorts (*this);
        exposures.checkExposures (graph.getInnerGraph(), nodeTypeName);
        graph.getInnerGraph().setListener (&listener);
    }

    DataTree nodeTree;
    Policy& policy;
    ResampledAudioGraph graph;
    AudioGraphHolder exposures;
    SubGraphListener listener { *this };
};
} // namespace tolvin
