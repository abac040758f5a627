#pragma once

#include "engine/audio_graph.h"
#include "tests/support/case_name.h"
#include "tests/support/live_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A node of the graph tests. Its output is its input plus its modulated
    "offset" plus constant plus slope times the sample's time (a ramp for the
    timing checks). Its output follows its input's layout unless fixed. It keeps the first samples of its input as heard
   in its last block and counts what the graph calls. Stereo when its input is. */
class ProbeNode final : public AudioProcessorNode
{
public:
    static constexpr std::size_t heardLength = 16;

    explicit ProbeNode (float constantValue = 0.0f, int latency = 0, float slopePerSample = 0.0f,
                        bool producesEvents = false)
        : constant (constantValue), slope (slopePerSample), eventProducer (producesEvents)
    {
        addPorts (audioIn, offset, eventsIn, audioOut, eventsOut);
        setLatency (latency);
    }

    bool clearOutputEvents() override { return eventProducer; }
    void setNonRealtime (bool isNonRealtime) override { nonRealtime = isNonRealtime; }
    void softReset() override { ++softResets; }
    void prepare (double, int) override { ++prepares; }
    void reset() override { ++resets; }
    void initialise() override { ++initialises; }
    void setInputLatency (int samples) override { inputLatency = samples; }

    void process (const BlockContext& context) override
    {
        ++blocks;
        heardSilent = audioIn.isSilent();
        heardChannels = audioIn.getNumChannels();
        heardOffset = offset.getValueAtBlockEnd();

        const auto length = static_cast<std::size_t> (context.numSamples);
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
        {
            const auto* in = audioIn.getReadPointer (c % audioIn.getNumChannels());
            auto* out = audioOut.getWritePointer (c);
            for (std::size_t s = 0; s < length; ++s)
            {
                const float input = in[s];
                if (s < heardLength)
                    heard[c][s] = input;
                out[s] = input + heardOffset + constant + slope * static_cast<float> (context.timeInSamples + s);
            }
        }
    }

    AudioInput audioIn { ids::audioIn };
    ModParameter offset { ids::offset, -1.0e6, 1.0e6, DataTree(), 0.0 };
    EventsInput eventsIn { ids::eventsIn };
    AudioOutput audioOut { ids::audioOut, [this] { return outputLayout ? *outputLayout : getInputsLayout(); } };
    EventsOutput eventsOut { ids::eventsOut, nullptr };

    /** A fixed output layout in place of following the input. */
    std::optional<ChannelLayout> outputLayout;

    int prepares = 0, resets = 0, softResets = 0, initialises = 0, blocks = 0;
    int inputLatency = -1;
    std::optional<bool> nonRealtime;
    bool heardSilent = false;
    std::size_t heardChannels = 0;
    float heardOffset = 0.0f;
    std::array<std::array<float, heardLength>, 2> heard {};

private:
    const float constant, slope;
    const bool eventProducer;
};

/** A probe that counts its live copies, to see a refused node destroyed. */
class CountedProbe final : public AudioProcessorNode
{
public:
    explicit CountedProbe (int& liveCount) : live (liveCount) {}

private:
    LiveCounter live;
};

/** A graph of probes and pass-throughs, named and cabled by text. */
struct GraphFixture
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 16;

    ProbeNode& add (const juce::String& name, float constant = 0.0f, int latency = 0, float slope = 0.0f)
    {
        auto node = std::make_unique<ProbeNode> (constant, latency, slope);
        auto& probe = *node;
        EXPECT_TRUE (graph.addNode (std::move (node), name)) << name;
        return probe;
    }

    /** Adds any node; returns it. */
    template <typename Node>
    Node& addNode (const juce::String& name)
    {
        auto node = std::make_unique<Node>();
        auto& added = *node;
        EXPECT_TRUE (graph.addNode (std::move (node), name)) << name;
        return added;
    }

    /** Connects two ports by path ("a.audioOut", "b.offset"), choosing the kind by the ports; the result of connect. */
    bool connect (const juce::String& from, const juce::String& to)
    {
        const auto source = graph.findPort (from);
        const auto destination = graph.findPort (to);
        EXPECT_TRUE (source && destination) << from << " -> " << to;
        if (! source || ! destination)
            return false;

        if (dynamic_cast<ModParameter*> (destination->port) != nullptr)
            return graph.connectModulation (*source, *destination);
        if (dynamic_cast<EventsInput*> (destination->port) != nullptr)
            return graph.connectEvents (*source, *destination);
        return graph.connectAudio (*source, *destination);
    }

    /** Connects "a.audioOut" to "b.audioIn" for each pair. */
    void chain (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        for (const auto& [from, to] : pairs)
            connect (juce::String (from) + ".audioOut", juce::String (to) + ".audioIn");
    }

    bool prepare (int maxBlockSize = blockSize) { return graph.prepare (sampleRate, maxBlockSize); }

    /** Processes one block starting at the given time. */
    void process (std::int64_t timeInSamples = 0, int numSamples = blockSize)
    {
        BlockContext context;
        context.numSamples = numSamples;
        context.timeInSamples = timeInSamples;
        graph.process (context);
    }

    /** The processing order by name. */
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (const auto* node : graph.getProcessingOrder())
            names.push_back (graph.getNodeName (*node).toStdString());
        return names;
    }

    /** The names of the nodes whose outputs feed a port, in the port's order. */
    template <typename ConnectionTag>
    std::vector<std::string> sourcesOf (const DestinationInterface<ConnectionTag>& port) const
    {
        std::vector<std::string> names;
        for (const auto* source : port.getSources())
            names.push_back (nameOfOutput (*source));
        return names;
    }

    /** The node name and port name of a prepared output ("a.audioOut"). */
    std::string nameOfOutput (const AudioOutput& output) const
    {
        for (const auto* node : graph.getProcessingOrder())
            for (const auto* port : node->getPorts())
                if (port == &output)
                    return (graph.getNodeName (*node) + "." + port->getName().toString()).toStdString();
        return "?";
    }

    /** The prepared node of that name, or null. */
    AudioProcessorNode* findPrepared (const juce::String& name) const
    {
        for (auto* node : graph.getProcessingOrder())
            if (graph.getNodeName (*node) == name)
                return node;
        return nullptr;
    }

    AudioGraph graph;
};
} // namespace tolvin::test
