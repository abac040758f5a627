#pragma once

#include "dsp/blocks/multi_channel_delay.h"
#include "engine/audio_graph.h"
#include "engine/audio_graph_holder.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace tolvin
{
/** An inner graph run at another sample rate than its owner's: a root node
    feeds the inner graph with the outer signals that reach the owner's
    exposed inputs, converted to the inner rate, and a terminal node converts
    the inner outputs back into the owner's exposed outputs. A policy supplies
    the inner rate and block lengths, the converters and the latency rule.

    THREADS
    Construction, wiring, prepare and reset run where the outer graph
    prepares; process, softReset and clearOutputEvents on the processing
    thread; never both at once. process allocates nothing. */
class ResampledAudioGraph
{
public:
    /** The rates, block lengths and input latencies of one preparation. */
    struct Setup
    {
        double outerRate = 0.0;
        double innerRate = 0.0;
        int outerMaxBlockSize = 0;
        int innerMaxBlockSize = 0;
        /** The outer graph's latency in front of the node, in outer and in inner samples. */
        int outerInputLatency = 0;
        int innerInputLatency = 0;
    };

    /** Converts one outer signal to the inner rate. */
    class InputConverter
    {
    public:
        virtual ~InputConverter() = default;
        /** Sizes everything for the set-up and channel count (allocating) and clears the state. */
        virtual void prepare (const Setup& setup, std::size_t numChannels) = 0;
        /** Clears the conversion state. */
        virtual void reset() noexcept = 0;
        /** The inner samples the next outer block of this length gives. Processing thread. */
        virtual std::int32_t getInnerLength (std::int32_t outerLength) const noexcept = 0;
        /** Takes in the outer block and writes the inner block, which may be
            empty (no inner sample falls due). Allocation-free. */
        virtual void process (juce::dsp::AudioBlock<const float> outer,
                              juce::dsp::AudioBlock<float> inner) noexcept = 0;
        /** The delay the conversion adds, in inner samples (as prepared). */
        virtual double getLatency() const noexcept = 0;
    };

    /** Converts one inner signal back to the outer rate. */
    class OutputConverter
    {
    public:
        virtual ~OutputConverter() = default;
        /** Sizes everything for the set-up and channel count (allocating) and clears the state. */
        virtual void prepare (const Setup& setup, std::size_t numChannels) = 0;
        /** Clears the conversion state. */
        virtual void reset() noexcept = 0;
        /** Takes in the inner block, which may be empty, and writes the whole outer block. Allocation-free. */
        virtual void process (juce::dsp::AudioBlock<const float> inner,
                              juce::dsp::AudioBlock<float> outer) noexcept = 0;
        /** The delay the conversion adds before any extra delay, in inner samples (as prepared). */
        virtual double getLatency() const noexcept = 0;
        /** Delays the converted signal by this many inner samples more (allocating), so that
            the node's whole delay is a whole number of outer samples. */
        virtual void setExtraDelay (double innerSamples) = 0;
    };

    /** What a kind of rate change supplies. */
    class Policy
    {
    public:
        virtual ~Policy() = default;
        /** The inner rate, block length and input latency for the outer ones; called first in every prepare. */
        virtual Setup prepare (double outerRate, int outerMaxBlockSize, int outerInputLatency) = 0;
        virtual std::unique_ptr<InputConverter> makeInputConverter() = 0;
        virtual std::unique_ptr<OutputConverter> makeOutputConverter() = 0;
        /** The node's latency in outer samples, a whole number up to rounding, from the inner
            graph's own latency in inner samples; sets the extra delay of every output
            converter that makes it whole. firstInput is null without input streams. */
        virtual float updateLatency (std::int32_t innerLatency, const InputConverter* firstInput,
                                     std::span<OutputConverter* const> outputs) = 0;
        /** The inner block length for an outer block of outerLength (above 0) samples,
            from the first input stream's converter (null without one). Processing thread. */
        virtual std::int32_t getInnerBlockLength (std::int32_t outerLength,
                                                  const InputConverter* firstInput) const noexcept = 0;
    };

    /** One outer output feeding exposed audio inputs, converted into a root output. */
    struct InputStream
    {
        /** Not owned; null while no exposed input is fed by it (the root output is then silent). */
        const AudioOutput* source = nullptr;
        /** The source's layout at the last wiring: the outer graph asks the root output's layout
            before this node's preparation wires it again, when an earlier source may be gone. */
        ChannelLayout sourceLayout = ChannelLayout::mono;
        /** "audioOut_n" of the root node, of the source's layout. */
        std::unique_ptr<AudioOutput> rootOutput;
        std::unique_ptr<InputConverter> converter;
        /** The inner inputs the root output is connected to, in wiring order. */
        std::vector<Port*> destinations;
    };

    /** One outer output feeding exposed modulation inputs, delayed like the audio and
        carried into a root output; a modulation input reads only a block's first and last sample. */
    struct ModulationStream
    {
        const AudioOutput* source = nullptr;
        ChannelLayout sourceLayout = ChannelLayout::mono;
        std::unique_ptr<AudioOutput> rootOutput;
        /** The input conversion latency in outer samples. */
        dsp::MultiChannelDelay delay;
        /** The delayed outer block, when the inner block is shorter. */
        juce::AudioBuffer<float> scratch;
        std::vector<Port*> destinations;
    };

    /** One exposed audio output, fed from a terminal input. */
    struct OutputStream
    {
        /** "audioIn_n" of the terminal node. */
        std::unique_ptr<AudioInput> terminalInput;
        /** The exposed output, not owned. */
        AudioOutput* target = nullptr;
        std::unique_ptr<OutputConverter> converter;
    };

    /** Builds the inner graph from the node tree's "Node", "Cable" and "AudioGraph"
        children (no aliases, no prefix), then adds "__RootNode" and "__TerminalNode". */
    ResampledAudioGraph (std::unique_ptr<Policy> policy, const DataTree& nodeTree,
                         const NodeCreationFunction& createNode, const EngineEnvironmentView& environment);
    ~ResampledAudioGraph();

    /** Turns the outer connections of the exposed ports into streams and inner
        connections. Runs at every preparation: a stream follows the outer output
        now feeding its exposed inputs (a latency delay the outer graph inserted),
        and streams and connections are only added, so a later wiring that needs
        no new one leaves the inner graph prepared. */
    void connectExposures (const AudioGraphHolder& exposures);

    /** The highest inner rate and the longest inner block. Nested rate changes
        multiply both, and past them the inner graph would take more memory
        than a machine has (five nested 32-fold oversamplers ask for blocks of
        2^32 samples). */
    static constexpr double maxInnerRate = 192'000.0 * 32;
    static constexpr int maxInnerBlockSize = 1 << 20;

    /** Prepares the converters, the modulation delays and the inner graph; the
        node latency (getLatency) follows. An inner rate or block length past
        the limits above is logged and leaves the inner graph unprepared and
        the node silent. */
    void prepare (double outerRate, int outerMaxBlockSize);

    /** Renders the exposed outputs for one outer block. Processing thread. */
    void process (const BlockContext& outerContext) noexcept;

    /** Resets the inner graph (its root and terminal nodes reset the converters). */
    void reset();
    /** Passes softReset and resetWhenIdle to the inner nodes when prepared. */
    void softReset();
    void resetWhenIdle();
    /** Clears the output events of the inner event producers; returns true. */
    bool clearOutputEvents();

    /** The outer graph's latency in front of the node, used at the next prepare. */
    void setInputLatency (int outerSamples) noexcept { outerInputLatency = outerSamples; }

    /** The node latency in outer samples, as the last prepare found it. */
    float getLatency() const noexcept { return latency; }
    /** The layout of the terminal input that feeds the exposed output of this path; mono without one. */
    ChannelLayout getExposedOutputLayout (const juce::String& path) const;

    AudioGraph& getInnerGraph() noexcept { return innerGraph; }
    const AudioGraph& getInnerGraph() const noexcept { return innerGraph; }
    const Setup& getSetup() const noexcept { return setup; }
    const std::vector<std::unique_ptr<InputStream>>& getInputStreams() const noexcept { return inputStreams; }
    const std::vector<std::unique_ptr<ModulationStream>>& getModulationStreams() const noexcept
    {
        return modulationStreams;
    }
    const std::vector<std::unique_ptr<OutputStream>>& getOutputStreams() const noexcept { return outputStreams; }

    static constexpr const char* rootNodeName = "__RootNode";
    static constexpr const char* terminalNodeName = "__TerminalNode";

private:
    class RootNode;
    class TerminalNode;

    /** Gives every outer output that now feeds exposed inputs a stream connected to
        exactly the inner inputs it feeds: a stream of that shape left from an earlier
        wiring when there is one (it takes the new source), else a new one. */
    void connectExposedInputs (const AudioGraphHolder& exposures);
    void connectExposedModulations (const AudioGraphHolder& exposures);
    /** Gives the exposed output a terminal input fed by the inner output of its path, or marks it unfed. */
    void connectExposedOutput (AudioOutput& exposed);
    /** "audioOut_1", "audioIn_2" ...: one counter for every kind. */
    juce::Identifier makeStreamName (const char* base);
    void transferModulation (ModulationStream& stream, std::int32_t innerLength) noexcept;
    /** Renders a block in which no inner sample falls due: the converters still take in and give out. */
    void processWithoutInnerBlock (std::int32_t outerLength) noexcept;

    std::vector<std::unique_ptr<InputStream>> inputStreams;
    std::vector<std::unique_ptr<ModulationStream>> modulationStreams;
    std::vector<std::unique_ptr<OutputStream>> outputStreams;
    std::unordered_map<juce::String, AudioInput*> terminalInputs;
    std::unique_ptr<Policy> policy;
    Setup setup;
    /** The last preparation's inner rate and block length were within the limits. */
    bool withinLimits = false;
    float latency = 0.0f;
    std::int32_t rootLatency = 0;
    // Streams with a source, the first input stream among them leading the block length; rebuilt at wiring.
    std::vector<InputStream*> activeInputs;
    std::vector<ModulationStream*> activeModulations;
    std::vector<OutputConverter*> outputConverters;
    // Exposed outputs that no inner output feeds: flagged silent every block.
    std::vector<AudioOutput*> unfedOutputs;
    AudioGraph innerGraph;
    RootNode* rootNode = nullptr;
    TerminalNode* terminalNode = nullptr;
    int outerInputLatency = 0;
    std::uint32_t streamNameCounter = 0;
    bool outputsConnected = false;

    JUCE_DECLARE_NON_COPYABLE (ResampledAudioGraph)
};
} // namespace tolvin
