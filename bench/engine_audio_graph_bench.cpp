#include "bench/batch_comparison.h"
#include "engine/audio_graph.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <utility>
#include <vector>

// Our audio graph against juce::AudioProcessorGraph on the same shapes of 64
// gain nodes, each side with a minimal gain node of its own kind: stereo,
// 48 kHz, blocks of 128 samples. Both read their input from and write their
// output to one external stereo block, refilled before every block.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int numGains = 64;
constexpr float gain = 0.9f;

/** The nodes are numbered: 0 the input, 1 to numGains the gains, then the output. */
constexpr int inputIndex = 0;
constexpr int outputIndex = numGains + 1;

struct Shape
{
    std::vector<std::pair<int, int>> edges;
    /** What the output holds for an input sample of 1. */
    float expectedGain;
};

/** Input, the 64 gains one after another, output. */
Shape makeChain()
{
    Shape shape { {}, 1.0f };
    for (int i = inputIndex; i < outputIndex; ++i)
    {
        shape.edges.emplace_back (i, i + 1);
        shape.expectedGain *= i < numGains ? gain : 1.0f;
    }
    return shape;
}

/** Input into 63 parallel gains, all summed into the last gain, then the output. */
Shape makeDiamond()
{
    Shape shape { {}, static_cast<float> (numGains - 1) * gain * gain };
    for (int i = 1; i < numGains; ++i)
    {
        shape.edges.emplace_back (inputIndex, i);
        shape.edges.emplace_back (i, numGains);
    }
    shape.edges.emplace_back (numGains, outputIndex);
    return shape;
}

Shape makeShape (std::int64_t which)
{
    return which == 0 ? makeChain() : makeDiamond();
}

/** The source signal, and the block both graphs process in place. */
struct Signal
{
    Signal()
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                source.setSample (c, s, std::sin (0.05f * static_cast<float> (s + 7 * c)));
    }

    void refill() { io.makeCopyOf (source, true); }

    /** Whether io holds the source scaled by the shape's gain. */
    bool holdsOutput (const Shape& shape) const
    {
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                if (std::abs (io.getSample (c, s) - shape.expectedGain * source.getSample (c, s)) > 1.0e-4f)
                    return false;
        return true;
    }

    juce::AudioBuffer<float> source { 2, blockSize };
    juce::AudioBuffer<float> io { 2, blockSize };
};

//==============================================================================
// Our side: the graph's input and output copy the io block, as JUCE's IO nodes do.

class BlockSource final : public tolvin::AudioProcessorNode
{
public:
    explicit BlockSource (const juce::AudioBuffer<float>& ioBlock) : io (ioBlock) { addPort (audioOut); }

    void process (const tolvin::BlockContext& context) override
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (audioOut.getWritePointer (static_cast<std::size_t> (c)),
                                               io.getReadPointer (c), context.numSamples);
    }

private:
    const juce::AudioBuffer<float>& io;
    tolvin::AudioOutput audioOut { tolvin::ids::audioOut, tolvin::ChannelLayout::stereo };
};

class BlockSink final : public tolvin::AudioProcessorNode
{
public:
    explicit BlockSink (juce::AudioBuffer<float>& ioBlock) : io (ioBlock) { addPort (audioIn); }

    void process (const tolvin::BlockContext& context) override
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (
                io.getWritePointer (c), audioIn.getReadPointer (static_cast<std::size_t> (c)), context.numSamples);
    }

private:
    juce::AudioBuffer<float>& io;
    tolvin::AudioInput audioIn { tolvin::ids::audioIn, { tolvin::ChannelLayout::stereo } };
};

class Gain final : public tolvin::AudioProcessorNode
{
public:
    Gain() { addPorts (audioIn, audioOut); }

    void process (const tolvin::BlockContext& context) override
    {
        if (audioIn.isSilent())
        {
            audioOut.setSilent();
            return;
        }
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (audioOut.getWritePointer (c), audioIn.getReadPointer (c), gain,
                                                   context.numSamples);
    }

private:
    tolvin::AudioInput audioIn { tolvin::ids::audioIn };
    tolvin::AudioOutput audioOut { tolvin::ids::audioOut, [this] { return getInputsLayout(); } };
};

struct OurGraph
{
    OurGraph (const Shape& shape, juce::AudioBuffer<float>& io)
    {
        graph.addNode (std::make_unique<BlockSource> (io), nameOf (inputIndex));
        for (int i = 1; i <= numGains; ++i)
            graph.addNode (std::make_unique<Gain>(), nameOf (i));
        graph.addNode (std::make_unique<BlockSink> (io), nameOf (outputIndex));

        for (const auto& [from, to] : shape.edges)
        {
            lastConnection = { *graph.findPort (nameOf (from) + ".audioOut"),
                               *graph.findPort (nameOf (to) + ".audioIn") };
            graph.connectAudio (lastConnection.source, lastConnection.destination);
        }
    }

    static juce::String nameOf (int index) { return "node" + juce::String (index); }

    /** Asks for a full preparation again (an equal connection still marks the graph stale) and prepares. */
    bool prepareFully()
    {
        graph.connectAudio (lastConnection.source, lastConnection.destination);
        return graph.prepare (sampleRate, blockSize);
    }

    void process() { graph.process (tolvin::BlockContext { blockSize }); }

    tolvin::AudioGraph graph;
    tolvin::AudioGraph::Connection lastConnection;
};

//==============================================================================
// JUCE's side.

class JuceGain final : public juce::AudioProcessor
{
public:
    JuceGain()
        : AudioProcessor (BusesProperties()
                              .withInput ("in", juce::AudioChannelSet::stereo())
                              .withOutput ("out", juce::AudioChannelSet::stereo()))
    {
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (gain); }

    const juce::String getName() const override { return "Gain"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct JuceGraph
{
    explicit JuceGraph (const Shape& shape)
    {
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);

        std::vector<juce::AudioProcessorGraph::NodeID> ids;
        ids.push_back (graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID);
        for (int i = 1; i <= numGains; ++i)
            ids.push_back (graph.addNode (std::make_unique<JuceGain>())->nodeID);
        ids.push_back (graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID);

        for (const auto& [from, to] : shape.edges)
            for (int c = 0; c < 2; ++c)
                graph.addConnection (
                    { { ids[static_cast<std::size_t> (from)], c }, { ids[static_cast<std::size_t> (to)], c } });
    }

    /** Releases and prepares again, so that every node is prepared and the render sequence rebuilt. */
    void prepareFully()
    {
        graph.releaseResources();
        graph.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& io) { graph.processBlock (io, midi); }

    juce::AudioProcessorGraph graph;
    juce::MidiBuffer midi;
};

/** Both graphs of the shape, prepared, each checked once to give the expected output. */
struct Contestants
{
    explicit Contestants (benchmark::State& state)
        : shape (makeShape (state.range (0))), ours (shape, oursSignal.io), theirs (shape)
    {
        theirs.prepareFully();
        if (! ours.prepareFully())
            state.SkipWithError ("our graph did not prepare");

        oursSignal.refill();
        ours.process();
        theirsSignal.refill();
        theirs.process (theirsSignal.io);
        if (! oursSignal.holdsOutput (shape) || ! theirsSignal.holdsOutput (shape))
            state.SkipWithError ("a graph gave the wrong output");
    }

    Shape shape;
    Signal oursSignal, theirsSignal;
    OurGraph ours;
    JuceGraph theirs;
};

/** One block through the shape range(0) (0 the chain, 1 the diamond). */
void ProcessBlock (benchmark::State& state)
{
    Contestants c (state);
    tolvin::bench::compareInBatches (
        state, 64, "AudioGraph",
        [&]
        {
            c.oursSignal.refill();
            c.ours.process();
        },
        "AudioProcessorGraph",
        [&]
        {
            c.theirsSignal.refill();
            c.theirs.process (c.theirsSignal.io);
        });
}
BENCHMARK (ProcessBlock)->ArgName ("diamond")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

/** A full preparation of the shape range(0): ordering, wiring, node preparation and buffers. */
void FullPrepare (benchmark::State& state)
{
    Contestants c (state);
    tolvin::bench::compareInBatches (
        state, 4, "AudioGraph", [&] { c.ours.prepareFully(); }, "AudioProcessorGraph",
        [&] { c.theirs.prepareFully(); });
}
BENCHMARK (FullPrepare)->ArgName ("diamond")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
} // namespace
