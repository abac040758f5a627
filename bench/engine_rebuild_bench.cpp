// Rebuilding a chain of 100 stereo gain nodes after a structural change: a
// 101st node appended to the chain and taken away again in turns. Ours is the
// audio engine installing the changed "audio" object (mirror copy, arena,
// terminals, build, preparation, host parameter pass, the replaced graph's
// destruction), which is what a structural change of the main tree makes it
// do, all of it on the message thread beside the graph a driver would be
// playing, then handed over in one exchange. Theirs is
// juce::AudioProcessorGraph, prepared the same way, adding or removing the
// node and rewiring the end of the chain with one synchronous rebuild. Both
// are prepared for 48000 Hz and 128 samples. Counters: seconds per rebuild of
// each, "ratio" (ours / theirs, goal at most 1.0) and "blocked_ms" (the
// message thread's time per rebuild of ours, goal under 5 ms).
#include "bench/batch_comparison.h"
#include "bench/juce_gain_processor.h"
#include "engine/audio_engine.h"
#include "foundation/identifiers.h"
#include "tools/graph_run/stereo_bus_layout.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tolvin;

constexpr int chainLength = 100;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr float gainValue = 0.5f;

/** Our node: its input times a constant. */
class GainNode final : public AudioProcessorNode
{
public:
    GainNode() { addPorts (audioIn, audioOut); }

    void process (const BlockContext&) override
    {
        audioOut.copyFrom (audioIn);
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (audioOut.getWritePointer (c), gainValue, audioOut.getNumSamples());
    }

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };
};

juce::String nodeName (int index)
{
    return "n" + juce::String (index);
}

DataTree cable (const juce::String& from, const juce::String& to)
{
    return DataTree (ids::Cable, { { ids::from, from }, { ids::to, to } });
}

/** "in" → n0 → … → n(length - 1) → "out". */
DataTree makeChain (int length)
{
    DataTree audio (ids::AudioGraph);
    for (int i = 0; i < length; ++i)
        audio.addChild (DataTree (ids::Node, { { ids::objectName, nodeName (i) }, { ids::nodeType, "Gain" } }), -1,
                        nullptr);
    audio.addChild (cable ("in", nodeName (0) + ".audioIn"), -1, nullptr);
    for (int i = 1; i < length; ++i)
        audio.addChild (cable (nodeName (i - 1) + ".audioOut", nodeName (i) + ".audioIn"), -1, nullptr);
    audio.addChild (cable (nodeName (length - 1) + ".audioOut", "out"), -1, nullptr);
    return audio;
}

/** Their chain, with the 101st node added or taken away by each call. */
class JuceChain
{
public:
    JuceChain()
    {
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);
        input = graph.addNode (std::make_unique<IO> (IO::audioInputNode), {}, UpdateKind::async)->nodeID;
        output = graph.addNode (std::make_unique<IO> (IO::audioOutputNode), {}, UpdateKind::async)->nodeID;
        auto previous = input;
        for (int i = 0; i < chainLength; ++i)
        {
            const auto node =
                graph.addNode (std::make_unique<bench::JuceGainProcessor> (gainValue), {}, UpdateKind::async)->nodeID;
            connect (previous, node, UpdateKind::async);
            previous = node;
        }
        last = previous;
        connect (last, output, UpdateKind::sync);
    }

    void toggleExtraNode()
    {
        if (extra.has_value())
        {
            graph.removeNode (*extra, UpdateKind::async);
            extra.reset();
            connect (last, output, UpdateKind::sync);
            return;
        }
        disconnect (last, output);
        extra = graph.addNode (std::make_unique<bench::JuceGainProcessor> (gainValue), {}, UpdateKind::async)->nodeID;
        connect (last, *extra, UpdateKind::async);
        connect (*extra, output, UpdateKind::sync);
    }

private:
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;
    using NodeID = juce::AudioProcessorGraph::NodeID;

    void connect (NodeID from, NodeID to, UpdateKind update)
    {
        for (int channel = 0; channel < 2; ++channel)
            graph.addConnection ({ { from, channel }, { to, channel } }, channel == 1 ? update : UpdateKind::async);
    }

    void disconnect (NodeID from, NodeID to)
    {
        for (int channel = 0; channel < 2; ++channel)
            graph.removeConnection ({ { from, channel }, { to, channel } }, UpdateKind::async);
    }

    juce::AudioProcessorGraph graph;
    NodeID input, output, last;
    std::optional<NodeID> extra;
};

void RebuildAfterAStructuralChangeOfAHundredNodes (benchmark::State& state)
{
    juce::AudioProcessorParameterGroup noParameters;
    AudioEngine engine ([] (const DataTree&, const EngineEnvironmentView&) { return std::make_unique<GainNode>(); },
                        noParameters, false);
    engine.setBusLayout (graph_run::makeStereoBusLayout ("in", "out"));
    engine.setProcessingFormat (sampleRate, blockSize);
    const DataTree chains[] = { makeChain (chainLength), makeChain (chainLength + 1) };
    int next = 0;
    engine.install (chains[next]);

    JuceChain juceChain;

    bench::compareInBatches (
        state, 4, "ours_s",
        [&]
        {
            next = 1 - next;
            engine.install (chains[next]);
        },
        "juce_s", [&] { juceChain.toggleExtraNode(); });
    state.counters["blocked_ms"] = state.counters["ours_s"] * 1000.0;

    if (engine.getGraph().getProcessingOrder().size() < chainLength)
        state.SkipWithError ("the engine built no chain");
}
} // namespace

BENCHMARK (RebuildAfterAStructuralChangeOfAHundredNodes)->Unit (benchmark::kMillisecond)->MinTime (0.5);
