#include "engine/audio_graph_io.h"
#include "tests/support/engine/test_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::Each;
using ::testing::ElementsAre;

constexpr int blockLength = 3;
constexpr float untouched = -7.0f;

using Bus = AudioBusLayout::Bus;

/** A terminal node over stale buffers whose bus inputs are fed by test
    sources (nothing: unconnected), and destination memory outside the graph. */
struct TerminalFixture
{
    TerminalFixture (std::vector<Bus> buses, std::initializer_list<std::optional<ChannelLayout>> sourceLayouts)
        : node (buses)
    {
        graph.assignBuffers (node);
        auto output = node.getOutputs().begin();
        for (const auto& layout : sourceLayouts)
        {
            if (layout)
                output->input->addSource (*sources.emplace_back (&graph.addSource (*layout)));
            ++output;
        }
        graph.prepare (node);
    }

    /** Every source writes {1, 2, 3} plus 10 per channel, or is silenced; then the node processes. */
    void process (bool silenceSources = false)
    {
        graph.beginBlock (blockLength);
        for (auto* source : sources)
        {
            for (std::size_t c = 0; c < source->getNumChannels(); ++c)
                TestGraph::write (*source, c, { 1.0f + 10 * c, 2.0f + 10 * c, 3.0f + 10 * c });
            if (silenceSources)
                source->setSilent();
        }
        node.processWithPorts ({ blockLength });
    }

    /** Destination memory of two channels of five samples, all `untouched`. */
    struct Destination
    {
        std::array<std::array<float, 5>, 2> samples {};
        std::array<float*, 2> channels { samples[0].data(), samples[1].data() };

        Destination()
        {
            for (auto& channel : samples)
                channel.fill (untouched);
        }
    };

    TestGraph graph;
    AudioGraphIO::TerminalNode node;
    std::vector<AudioOutput*> sources;
};

TEST (TerminalNode, HasAnInputOfExactlyTheBusLayoutPerBus)
{
    TerminalFixture fixture ({ { "main", 1 }, { "aux", 0 } }, { ChannelLayout::mono, ChannelLayout::stereo });
    const auto& outputs = fixture.node.getOutputs();
    ASSERT_EQ (outputs.size(), 2u);
    EXPECT_EQ (outputs[0].input->getName().toString(), "main");
    EXPECT_EQ (outputs[1].input->getName().toString(), "aux");
    // Neither follows its source: a mono bus fed stereo takes the left channel.
    EXPECT_EQ (outputs[0].input->getNumChannels(), 2u);
    EXPECT_EQ (outputs[1].input->getNumChannels(), 1u);
    EXPECT_EQ (fixture.node.getMainInput(), outputs[0].input.get());
    EXPECT_EQ (outputs[0].destination.getNumChannels(), 0u);
}

TEST (TerminalNode, CopiesEachEnabledBusFromTheDestinationsStartSample)
{
    TerminalFixture fixture ({ { "main", 1 }, { "aux", 0 } }, { ChannelLayout::stereo, ChannelLayout::stereo });
    TerminalFixture::Destination main, aux;
    fixture.node.setDestination (0, juce::dsp::AudioBlock<float> (main.channels.data(), 2, 1, 4));
    fixture.node.setDestination (1, juce::dsp::AudioBlock<float> (aux.channels.data(), 2, 0, 2));
    fixture.process();

    // Four destination samples, three from the block: the fourth keeps its value.
    EXPECT_THAT (main.samples[0], ElementsAre (untouched, 1, 2, 3, untouched));
    EXPECT_THAT (main.samples[1], ElementsAre (untouched, 11, 12, 13, untouched));
    // A mono bus fills only the first channel, and only as far as the destination reaches.
    EXPECT_THAT (aux.samples[0], ElementsAre (1, 2, untouched, untouched, untouched));
    EXPECT_THAT (aux.samples[1], Each (untouched));
}

TEST (TerminalNode, ClearsTheDestinationOfASilentInput)
{
    TerminalFixture fixture ({ { "silenced", 1 }, { "unconnected", 1 } }, { ChannelLayout::stereo, std::nullopt });
    TerminalFixture::Destination silenced, unconnected;
    fixture.node.setDestination (0, juce::dsp::AudioBlock<float> (silenced.channels.data(), 2, 1, 3));
    fixture.node.setDestination (1, juce::dsp::AudioBlock<float> (unconnected.channels.data(), 2, 0, 5));
    fixture.process (true);

    EXPECT_THAT (silenced.samples[1], ElementsAre (untouched, 0, 0, 0, untouched));
    EXPECT_THAT (unconnected.samples[0], ElementsAre (0, 0, 0, 0, 0));
}

TEST (TerminalNode, LeavesTheDestinationOfADisabledBusAlone)
{
    TerminalFixture fixture ({ { "off", 1, 42, false }, { "on", 1 } }, { ChannelLayout::stereo, std::nullopt });
    TerminalFixture::Destination off, on;
    fixture.node.setDestination (0, juce::dsp::AudioBlock<float> (off.channels.data(), 2, 5));
    fixture.node.setDestination (1, juce::dsp::AudioBlock<float> (on.channels.data(), 2, 5));

    fixture.process();
    EXPECT_THAT (off.samples[0], Each (untouched));
    fixture.process (true);
    EXPECT_THAT (off.samples[1], Each (untouched));
    EXPECT_THAT (on.samples[1], Each (0.0f));
}
} // namespace
