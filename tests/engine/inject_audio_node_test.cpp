/*
 * Tests a node that copies a block of outside samples to its output. InjectFixture::process keeps
 * the order needed for each block: the block is attached, the node is run, and its main output is
 * handed back for reading. The outside samples differ by channel and position, so the expected
 * numbers show which channel and which start sample were copied.
 */
#include "engine/inject_audio_node.h"
#include "tests/support/engine/test_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::ElementsAre;

// Shorter than the six outside samples, which leaves room for a later start and for a block that
// is too long.
constexpr int blockLength = 4;

/** An inject node over stale buffers, and the samples of an outside block. */
struct InjectFixture
{
    explicit InjectFixture (ChannelLayout layout) : node (layout)
    {
        // As the buffers are stale, a sample that the node fails to write shows up instead of
        // passing for a zero.
        graph.assignBuffers (node);
        graph.prepare (node);
    }

    AudioOutput& process (std::optional<juce::dsp::AudioBlock<const float>> block)
    {
        node.setExternalInput (block);
        node.processWithPorts ({ blockLength });
        return *node.getMainOutput();
    }

    // Declared before the node and so destroyed after it, since the node works on buffers that the
    // graph assigned.
    TestGraph graph;
    InjectAudioNode node;
    std::array<float, 6> left { 1, 2, 3, 4, 5, 6 };
    std::array<float, 6> right { 11, 12, 13, 14, 15, 16 };
    // These point into this object's own arrays; in a copied fixture they would still name the
    // samples of the original.
    std::array<const float*, 2> channels { left.data(), right.data() };
};

TEST (InjectAudioNode, OutputHasTheBusLayout)
{
    EXPECT_EQ (InjectFixture (ChannelLayout::mono).node.getMainOutput()->getNumChannels(), 1u);
    EXPECT_EQ (InjectFixture (ChannelLayout::stereo).node.getMainOutput()->getNumChannels(), 2u);
    // A value that is neither mono nor stereo must give no channels.
    EXPECT_EQ (InjectFixture (ChannelLayout (7)).node.getMainOutput()->getNumChannels(), 0u);
}

TEST (InjectAudioNode, WithoutABlockTheOutputIsSilent)
{
    InjectFixture fixture (ChannelLayout::stereo);
    const auto& out = fixture.process (std::nullopt);
    EXPECT_TRUE (out.isSilent());
    // The flag alone is not enough: a reader of the samples must find zeros too, not the stale
    // contents.
    EXPECT_THAT (TestGraph::read (out, 1), ElementsAre (0, 0, 0, 0));

    // A block attached once is not kept for the next one.
    fixture.process (juce::dsp::AudioBlock<const float> (fixture.channels.data(), 2, blockLength));
    EXPECT_TRUE (fixture.process (std::nullopt).isSilent());
}

TEST (InjectAudioNode, CopiesTheBlockFromItsStartSample)
{
    InjectFixture fixture (ChannelLayout::stereo);
    // The third argument is the start sample. Four samples from index 1 are 2 to 5 on the left and
    // 12 to 15 on the right.
    const auto& out = fixture.process (juce::dsp::AudioBlock<const float> (fixture.channels.data(), 2, 1, blockLength));
    EXPECT_FALSE (out.isSilent());
    EXPECT_THAT (TestGraph::read (out, 0), ElementsAre (2, 3, 4, 5));
    EXPECT_THAT (TestGraph::read (out, 1), ElementsAre (12, 13, 14, 15));
}

TEST (InjectAudioNode, WritesZerosWhereTheBlockIsShorterOrNarrower)
{
    InjectFixture fixture (ChannelLayout::stereo);

    const auto& shortOut = fixture.process (juce::dsp::AudioBlock<const float> (fixture.channels.data(), 2, 2));
    EXPECT_THAT (TestGraph::read (shortOut, 0), ElementsAre (1, 2, 0, 0));
    EXPECT_THAT (TestGraph::read (shortOut, 1), ElementsAre (11, 12, 0, 0));

    // With one channel for a stereo node, the right side must be zeroed rather than keep the 11
    // and 12 of the block before.
    const auto& narrowOut =
        fixture.process (juce::dsp::AudioBlock<const float> (fixture.channels.data(), 1, blockLength));
    EXPECT_THAT (TestGraph::read (narrowOut, 0), ElementsAre (1, 2, 3, 4));
    EXPECT_THAT (TestGraph::read (narrowOut, 1), ElementsAre (0, 0, 0, 0));
}

TEST (InjectAudioNode, TakesOnlyTheChannelsAndSamplesItHolds)
{
    InjectFixture fixture (ChannelLayout::mono);
    // Two channels of six samples meet a mono node and a block of four, so 5, 6 and the whole
    // right channel are left out.
    const auto& out = fixture.process (juce::dsp::AudioBlock<const float> (fixture.channels.data(), 2, 6));
    EXPECT_EQ (out.getNumChannels(), 1u);
    EXPECT_THAT (TestGraph::read (out, 0), ElementsAre (1, 2, 3, 4));
}
} // namespace
