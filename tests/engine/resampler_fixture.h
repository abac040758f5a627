/*
 * Runs sub-graphs at another sample rate inside an outer test graph, with conversions simple
 * enough to work out each sample by hand. Outer audio is held or thinned to the inner rate,
 * delayed, passed through inner nodes, then copied, delayed again and brought back to the outer
 * rate. The policy derives the inner sizes from the outer ones and works out from the total
 * latency the delay that its output converters add. The fixture builds inner nodes from trees by
 * their type and remembers probes and recorders by name, so that a test can read what arrived
 * inside.
 */
#pragma once

#include "dsp/blocks/multi_channel_delay.h"
#include "engine/resampler_node.h"
#include "foundation/identifiers.h"
#include "tests/engine/audio_graph_fixture.h"
#include "tests/support/log_capture.h"

#include <cmath>
#include <map>
#include <span>

namespace tolvin::test
{
/** Both directions of a rate change of innerPerOuter / outerPerInner, by
    holding or dropping samples: inner sample i is outer sample i × outerPerInner
    / innerPerOuter and back. Delays are real, in whole inner samples. */
template <int innerPerOuter, int outerPerInner>
struct ScaledRate
{
    // Multiplies before dividing, so the result is cut to a whole sample only once. With one inner
    // sample for two outer ones, outer 5 gives inner 2, and toOuter (2) gives 4, the sample that
    // inner 2 was taken from.
    static std::size_t toInner (std::size_t outer) { return outer * innerPerOuter / outerPerInner; }
    static std::size_t toOuter (std::size_t inner) { return inner * outerPerInner / innerPerOuter; }

    /** Delays every channel of the block in place through its line. */
    static void delay (std::array<dsp::MultiChannelDelay::ChannelState, 2>& lines, std::size_t length,
                       juce::dsp::AudioBlock<float> block)
    {
        // Source and destination are the same channel pointer, which makes the delay work in
        // place. There are two lines, so a block may have at most two channels.
        for (std::size_t c = 0; c < block.getNumChannels(); ++c)
            dsp::MultiChannelDelay::processChannel (lines[c], block.getChannelPointer (c), block.getChannelPointer (c),
                                                    block.getNumSamples(), length);
    }
};

/** The test policy: inner rate = outer rate × innerPerOuter / outerPerInner;
    the input converter delays by inputLatency inner samples, the output
    converter by the extra delay that makes the whole delay a whole number of outer samples. */
template <int innerPerOuter, int outerPerInner = 1, int inputLatency = 0>
class ScalingPolicy final : public ResampledAudioGraph::Policy
{
public:
    using Rate = ScaledRate<innerPerOuter, outerPerInner>;

    class Input final : public ResampledAudioGraph::InputConverter
    {
    public:
        void prepare (const ResampledAudioGraph::Setup&, std::size_t) override
        {
            // Both lines get their length here, whatever channel count follows, so process() has
            // no sizing left to do.
            for (auto& line : lines)
                line.resize (inputLatency);
        }
        void reset() noexcept override
        {
            for (auto& line : lines)
                line.clear();
        }
        std::int32_t getInnerLength (std::int32_t outerLength) const noexcept override
        {
            // Rounds down, so a short block can vanish: at half rate one outer sample gives an
            // inner length of 0.
            return static_cast<std::int32_t> (Rate::toInner (static_cast<std::size_t> (outerLength)));
        }
        void process (juce::dsp::AudioBlock<const float> outer, juce::dsp::AudioBlock<float> inner) noexcept override
        {
            // Inner sample i takes outer sample toOuter (i): at double rate inner 0, 1, 2, 3 read
            // outer 0, 0, 1, 1, and at half rate inner 0, 1, 2 read outer 0, 2, 4. The modulo
            // spreads a mono source over both inner channels and needs at least one outer channel.
            for (std::size_t c = 0; c < inner.getNumChannels(); ++c)
                for (std::size_t i = 0; i < inner.getNumSamples(); ++i)
                    inner.setSample (static_cast<int> (c), static_cast<int> (i),
                                     outer.getSample (static_cast<int> (c % outer.getNumChannels()),
                                                      static_cast<int> (Rate::toOuter (i))));
            // Comes after the rate change, because inputLatency counts inner samples.
            Rate::delay (lines, inputLatency, inner);
        }
        // In inner samples, the unit in which updateLatency() adds it to the inner graph's own
        // latency.
        double getLatency() const noexcept override { return inputLatency; }

    private:
        std::array<dsp::MultiChannelDelay::ChannelState, 2> lines;
    };

    class Output final : public ResampledAudioGraph::OutputConverter
    {
    public:
        void prepare (const ResampledAudioGraph::Setup& setup, std::size_t) override
        {
            // Sized for the largest inner block and two channels, so process() can take a part of
            // it for each block without allocating.
            scratch.setSize (2, setup.innerMaxBlockSize);
        }
        void reset() noexcept override
        {
            // Only the lines are cleared. The length in extraDelay stays, as it follows from the
            // latency and not from the audio played so far.
            for (auto& line : lines)
                line.clear();
        }
        void process (juce::dsp::AudioBlock<const float> inner, juce::dsp::AudioBlock<float> outer) noexcept override
        {
            // Without an inner sample there is nothing to hold, so the outer block becomes
            // silence. This happens at half rate when the outer block has one sample, since 1 / 2
            // is cut to 0.
            if (inner.getNumSamples() == 0)
            {
                outer.clear();
                return;
            }
            // The delay works in place and the inner block is read-only, so the audio is first
            // copied to a part of scratch with the same channels and length.
            auto delayed = juce::dsp::AudioBlock<float> (scratch)
                               .getSubsetChannelBlock (0, inner.getNumChannels())
                               .getSubBlock (0, inner.getNumSamples());
            delayed.copyFrom (inner);
            Rate::delay (lines, extraDelay, delayed);

            // The reverse of the input's mapping: at double rate outer 0, 1, 2 read inner 0, 2, 4,
            // and at half rate outer 0, 1, 2, 3 read inner 0, 0, 1, 1.
            for (std::size_t c = 0; c < outer.getNumChannels(); ++c)
                for (std::size_t k = 0; k < outer.getNumSamples(); ++k)
                    outer.setSample (static_cast<int> (c), static_cast<int> (k),
                                     delayed.getSample (static_cast<int> (c % delayed.getNumChannels()),
                                                        static_cast<int> (Rate::toInner (k))));
        }
        // The extra delay is not reported here, because updateLatency() already counts it in the
        // total it returns.
        double getLatency() const noexcept override { return 0.0; }
        void setExtraDelay (double innerSamples) override
        {
            // The cast loses nothing for values from updateLatency(), which have been through
            // floor. The lines must be resized together with the number, as process() passes
            // extraDelay as the length for them.
            extraDelay = static_cast<std::size_t> (innerSamples);
            for (auto& line : lines)
                line.resize (extraDelay);
        }

        // In inner samples; 0 until setExtraDelay() is called.
        std::size_t extraDelay = 0;

    private:
        std::array<dsp::MultiChannelDelay::ChannelState, 2> lines;
        juce::AudioBuffer<float> scratch;
    };

    ResampledAudioGraph::Setup prepare (double outerRate, int outerMaxBlockSize, int outerInputLatency) override
    {
        // Each pair gives the outer value and then the inner one. Rates are scaled as doubles,
        // sizes and latencies as whole samples rounded down: at double rate, 48000 Hz with blocks
        // of 512 becomes 96000 Hz with blocks of 1024.
        return { outerRate,         outerRate * innerPerOuter / outerPerInner,
                 outerMaxBlockSize, static_cast<int> (Rate::toInner (static_cast<std::size_t> (outerMaxBlockSize))),
                 outerInputLatency, static_cast<int> (Rate::toInner (static_cast<std::size_t> (outerInputLatency))) };
    }
    std::unique_ptr<ResampledAudioGraph::InputConverter> makeInputConverter() override
    {
        return std::make_unique<Input>();
    }
    std::unique_ptr<ResampledAudioGraph::OutputConverter> makeOutputConverter() override
    {
        return std::make_unique<Output>();
    }
    float updateLatency (std::int32_t innerLatency, const ResampledAudioGraph::InputConverter* firstInput,
                         std::span<ResampledAudioGraph::OutputConverter* const> outputs) override
    {
        // Outer samples per inner sample, the reverse of the rate factor: 0.5 at double rate.
        // Multiplying by it turns inner samples into outer ones.
        const auto ratio = static_cast<double> (outerPerInner) / innerPerOuter;
        // Without an input converter, only the inner graph's latency counts.
        const auto up = firstInput != nullptr ? firstInput->getLatency() : 0.0;
        const auto exact = (innerLatency + up) * ratio;
        // The distance to the next whole outer sample, in whole inner samples. At double rate with
        // an inner latency of 0 and an input latency of 1, exact is 0.5, so extra is (1 - 0.5) /
        // 0.5 = 1 and the returned latency is 0.5 + 0.5 = 1. At half rate exact is already whole
        // and extra is 0.
        const auto extra = std::floor ((std::ceil (exact) - exact) / ratio);
        // Every output gets the same delay, so they stay aligned with each other.
        for (auto* output : outputs)
            output->setExtraDelay (extra);
        return static_cast<float> (exact + extra * ratio);
    }
    std::int32_t getInnerBlockLength (std::int32_t outerLength,
                                      const ResampledAudioGraph::InputConverter*) const noexcept override
    {
        // The same rule as the input converter's getInnerLength(), so the block length is the same
        // with or without an input.
        return static_cast<std::int32_t> (Rate::toInner (static_cast<std::size_t> (outerLength)));
    }
};

// A named array, because a string literal cannot itself be a template argument. It also starts the
// messages the node logs about exposures.
inline constexpr char testResamplerName[] = "TestResampler";

/** Records every sample of the modulation that reaches its "offset" in its last block. */
class ModulationRecorder final : public AudioProcessorNode
{
public:
    ModulationRecorder() { addPorts (offset, audioOut); }

    // Reserving for the largest block lets process() refill the vector without allocating.
    void prepare (double, int maxBlockSize) override { heard.reserve (static_cast<std::size_t> (maxBlockSize)); }

    void process (const BlockContext& context) override
    {
        // Starts from zeros, so a block without any source reads as zeros instead of the previous
        // block's samples.
        heard.assign (static_cast<std::size_t> (context.numSamples), 0.0f);
        // Only the first source's first channel is read, straight from its buffer, so the
        // parameter's own range and default play no part in what is recorded.
        if (! offset.getSources().empty())
            for (std::size_t s = 0; s < heard.size(); ++s)
                heard[s] = offset.getSources().front()->getReadPointer (0)[s];
        audioOut.setSilent();
    }

    ModParameter offset { ids::offset, -1.0e6, 1.0e6, DataTree(), 0.0 };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    std::vector<float> heard;
};

/** Copies its input; its output's layout asks the input's sources afresh each time, as a
    layout function may. */
class FollowerNode final : public AudioProcessorNode
{
public:
    FollowerNode() { addPorts (audioIn, audioOut); }

    void process (const BlockContext&) override { audioOut.copyFrom (audioIn); }

    AudioInput audioIn { ids::audioIn };
    // The function captures this, so the node must stay at one address; createInner therefore
    // makes it on the heap.
    AudioOutput audioOut { ids::audioOut, [this] { return audioIn.getChannelLayout(); } };
};

/** Writes 1 on the first sample after each reset and zeros afterwards. */
class ImpulseNode final : public AudioProcessorNode
{
public:
    ImpulseNode() { addPorts (audioOut); }

    void reset() override { sent = false; }
    void process (const BlockContext& context) override
    {
        auto* out = audioOut.getWritePointer (0);
        juce::FloatVectorOperations::clear (out, context.numSamples);
        // The length is tested first, so an empty block does not use up the impulse: std::exchange
        // runs only when there is a sample to write to.
        if (context.numSamples > 0 && ! std::exchange (sent, true))
            out[0] = 1.0f;
    }

    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };

private:
    bool sent = false;
};

/** A tree of that type with the properties and children. */
inline DataTree makeTree (const juce::Identifier& type,
                          std::initializer_list<std::pair<juce::Identifier, juce::var>> properties,
                          std::initializer_list<DataTree> children = {})
{
    DataTree tree (type);
    for (const auto& [name, value] : properties)
        tree.setProperty (name, value, nullptr);
    for (const auto& child : children)
        tree.addChild (child, -1, nullptr);
    return tree;
}

// The name is the first part of the paths in cables and exposures, such as "p" in "p.audioIn", and
// the key under which the fixture keeps the node.
inline DataTree innerNode (const juce::String& name, const juce::String& type)
{
    return makeTree (ids::Node, { { ids::objectName, name }, { ids::nodeType, type } });
}

inline DataTree innerCable (const juce::String& from, const juce::String& to)
{
    return makeTree (ids::Cable, { { ids::from, from }, { ids::to, to } });
}

// The type decides which kind of port the node shows; the path names the inner port as
// "node.port".
inline DataTree exposure (const juce::Identifier& type, const juce::String& path)
{
    return makeTree (type, { { ids::port, path } });
}

/** An outer graph of probes around sub-graph nodes with inner nodes of the types
    "Probe" and "Recorder", which it keeps by name, and "Follower". */
struct ResamplerFixture : GraphFixture
{
    /** Adds a sub-graph node of the policy under the name, its inner graph and exposures from the children. */
    template <typename Policy>
    ResamplerNode<Policy, testResamplerName>& addResampler (const juce::String& name,
                                                            std::initializer_list<DataTree> children)
    {
        using Node = ResamplerNode<Policy, testResamplerName>;
        const auto tree =
            makeTree (ids::Node, { { ids::objectName, name }, { ids::nodeType, "TestResampler" } }, children);
        auto node = std::make_unique<Node> (tree, createInner, EngineEnvironmentView {});
        // Taken before the node is moved into the graph. The graph then owns the node, so the
        // reference holds only while the graph keeps it.
        auto& added = *node;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function must return one.
        EXPECT_TRUE (graph.addNode (std::move (node), name));
        return added;
    }

    // Captures this to reach the maps, so the fixture must stay where it was built.
    NodeCreationFunction createInner = [this] (const DataTree& tree,
                                               const EngineEnvironmentView&) -> std::unique_ptr<AudioProcessorNode>
    {
        const auto type = tree.getProperty (ids::nodeType).toString();
        const auto name = tree.getProperty (ids::objectName).toString();
        if (type == "Probe")
        {
            auto node = std::make_unique<ProbeNode>();
            // The raw pointer is kept before ownership goes to the caller, so it is valid only as
            // long as the inner node lives. A second probe of the same name replaces the entry.
            innerProbes[name] = node.get();
            return node;
        }
        if (type == "Follower")
            return std::make_unique<FollowerNode>();
        if (type == "Recorder")
        {
            auto node = std::make_unique<ModulationRecorder>();
            recorders[name] = node.get();
            return node;
        }
        // A type the fixture does not know gives no node.
        return nullptr;
    };

    // Looking up a missing name with [] adds a null entry, so use only names given to innerNode().
    std::map<juce::String, ProbeNode*> innerProbes;
    std::map<juce::String, ModulationRecorder*> recorders;
    LuaLogCapture log;
};
} // namespace tolvin::test
