#pragma once

#include "engine/audio_latency_node.h"
#include "tests/engine/resampler_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace tolvin::test
{
/** A stereo impulse: 1 on the left at the first sample after a reset, and
    on the right rightDelay samples later. */
class StereoImpulse final : public AudioProcessorNode
{
public:
    static constexpr std::int64_t rightDelay = 5;

    StereoImpulse() { addPorts (audioOut); }

    void reset() override { position = 0; }
    void process (const BlockContext& context) override
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            auto* out = audioOut.getWritePointer (c);
            juce::FloatVectorOperations::clear (out, context.numSamples);
            const auto at = (c == 0 ? 0 : rightDelay) - position;
            if (at >= 0 && at < context.numSamples)
                out[at] = 1.0f;
        }
        position += context.numSamples;
    }

    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };

private:
    std::int64_t position = 0;
};

/** Keeps both channels of everything its input receives, block after block. */
class SignalRecorder final : public AudioProcessorNode
{
public:
    SignalRecorder() { addPorts (audioIn); }

    void process (const BlockContext& context) override
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
        {
            const auto* in = audioIn.getReadPointer (c % std::max<std::size_t> (audioIn.getNumChannels(), 1));
            channels[c].insert (channels[c].end(), in, in + context.numSamples);
        }
    }

    AudioInput audioIn { ids::audioIn };
    std::array<std::vector<float>, 2> channels;
};

/** Passes its input through, plus a constant, and notes the rate and block
    length it was prepared for and the length of every block. */
class BlockProbe final : public AudioProcessorNode
{
public:
    explicit BlockProbe (float constantValue = 0.0f) : constant (constantValue) { addPorts (audioIn, audioOut); }

    void prepare (double sampleRate, int maxBlockSize) override
    {
        preparedRate = sampleRate;
        preparedBlockSize = maxBlockSize;
    }

    void process (const BlockContext& context) override
    {
        blockLengths.push_back (context.numSamples);
        audioOut.copyFrom (audioIn);
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            juce::FloatVectorOperations::add (audioOut.getWritePointer (c), constant, context.numSamples);
    }

    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    double preparedRate = 0.0;
    int preparedBlockSize = 0;
    std::vector<int> blockLengths;

private:
    const float constant;
};

/** The property of an inner "Delay" node: its delay in inner samples. */
inline const juce::Identifier delayProperty { "delay" };

/** The position of the largest magnitude. */
inline std::size_t findPeak (const std::vector<float>& samples)
{
    return static_cast<std::size_t> (
        std::max_element (samples.begin(), samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })
        - samples.begin());
}

/** A number parameter object of a node tree. */
inline DataTree numberParameter (const juce::Identifier& name, const juce::var& value)
{
    return makeTree (ids::NumberParameter, { { ids::objectName, name.toString() }, { ids::value, value } });
}

/** An inner delay "d" of innerDelay samples into a BlockProbe "probe",
    exposing d.audioIn and probe.audioOut, and the valid ones of further node children. */
inline std::vector<DataTree> delayChain (int innerDelay, std::initializer_list<DataTree> more = {})
{
    std::vector<DataTree> children {
        makeTree (ids::Node, { { ids::objectName, "d" }, { ids::nodeType, "Delay" }, { delayProperty, innerDelay } }),
        innerNode ("probe", "Probe"),
        innerCable ("d.audioOut", "probe.audioIn"),
        exposure (ids::ExposeAudioInput, "d.audioIn"),
        exposure (ids::ExposeAudioOutput, "probe.audioOut"),
    };
    std::copy_if (more.begin(), more.end(), std::back_inserter (children),
                  [] (const DataTree& child) { return child.isValid(); });
    return children;
}

/** A sub-graph node "sub" of the type Node with the given children, fed by
    a stereo impulse ("impulse") through the
    exposed input path (none when empty) and heard by a recorder ("recorder")
    through the exposed output path. Inner node types: "Delay" (an
    AudioLatencyNode of its "delay" property), "Probe" and "Constant" (a
    BlockProbe adding 0 or 1), kept in probe. */
template <typename Node>
struct SubGraphFixture : GraphFixture
{
    explicit SubGraphFixture (const std::vector<DataTree>& children, const juce::String& inputPath = "d.audioIn",
                              const juce::String& outputPath = "probe.audioOut")
    {
        auto tree = makeTree (ids::Node, { { ids::objectName, "sub" }, { ids::nodeType, Node::typeName.data() } });
        for (const auto& child : children)
            tree.addChild (child, -1, nullptr);

        node = add (std::make_unique<Node> (tree, createInner, EngineEnvironmentView {}), "sub");
        impulse = add (std::make_unique<StereoImpulse>(), "impulse");
        recorder = add (std::make_unique<SignalRecorder>(), "recorder");
        if (inputPath.isNotEmpty())
            connect ("impulse.audioOut", "sub." + inputPath);
        connect ("sub." + outputPath, "recorder.audioIn");
    }

    template <typename Added>
    Added* add (std::unique_ptr<Added> added, const juce::String& name)
    {
        auto* pointer = added.get();
        EXPECT_TRUE (graph.addNode (std::move (added), name)) << name;
        return pointer;
    }

    /** Prepares and resets the outer graph for maxBlockSize and renders
        numSamples samples in blocks of the given lengths, the last repeated;
        returns the left channel of what reached the recorder (right () the other). */
    const std::vector<float>& render (double outerRate, int maxBlockSize, std::size_t numSamples,
                                      const std::vector<int>& blockLengths)
    {
        EXPECT_TRUE (graph.prepare (outerRate, maxBlockSize));
        graph.reset();
        for (auto& channel : recorder->channels)
            channel.clear();
        for (std::size_t block = 0; recorder->channels[0].size() < numSamples; ++block)
        {
            BlockContext context;
            context.numSamples = blockLengths[std::min (block, blockLengths.size() - 1)];
            graph.process (context);
        }
        for (auto& channel : recorder->channels)
            channel.resize (numSamples);
        return recorder->channels[0];
    }

    const std::vector<float>& right() const { return recorder->channels[1]; }

    /** Expects the left impulse to peak at `expected` and the right one as
        much later as it went in later (each channel on its own); returns the
        left peak. */
    std::size_t expectPeaksAt (std::size_t expected) const
    {
        const auto peak = findPeak (recorder->channels[0]);
        EXPECT_EQ (peak, expected);
        EXPECT_EQ (findPeak (right()), peak + StereoImpulse::rightDelay);
        return peak;
    }

    /** Expects the output at outerRate to be the same (both channels, to
        1e-6) in blocks of 1, 128, 129 and of mixed lengths up to 1000 as in
        blocks of 1000: blocks in which no inner sample falls due included. */
    void expectOutputIndependentOfBlockLengths (double outerRate)
    {
        render (outerRate, 1000, 300, { 1000 });
        const auto reference = recorder->channels;
        for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 128 }, { 129 }, { 3, 1000, 1, 129 } })
        {
            render (outerRate, 1000, 300, blocks);
            for (std::size_t c = 0; c < reference.size(); ++c)
                for (std::size_t i = 0; i < reference[c].size(); ++i)
                    ASSERT_NEAR (recorder->channels[c][i], reference[c][i], 1e-6f)
                        << "blocks of " << blocks.front() << ", channel " << c << ", sample " << i;
        }
    }

    NodeCreationFunction createInner = [this] (const DataTree& tree,
                                               const EngineEnvironmentView&) -> std::unique_ptr<AudioProcessorNode>
    {
        const auto type = tree.getProperty (ids::nodeType).toString();
        if (type == "Delay")
            return std::make_unique<AudioLatencyNode> (static_cast<int> (tree.getProperty (delayProperty)));
        if (type != "Probe" && type != "Constant")
            return nullptr;

        auto created = std::make_unique<BlockProbe> (type == "Constant" ? 1.0f : 0.0f);
        probe = created.get();
        return created;
    };

    BlockProbe* probe = nullptr;
    LuaLogCapture log;
    Node* node = nullptr;
    StereoImpulse* impulse = nullptr;
    SignalRecorder* recorder = nullptr;
};
} // namespace tolvin::test
