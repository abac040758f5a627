/*
 * Checks how inputs and outputs of a node choose their channels and pass blocks of samples on.
 * Outputs come from a TestGraph, which also supplies the buffers and the shared zeros. A block
 * runs in a fixed order: the graph starts it, the sources are written or marked silent, and then
 * the input's beginBlock() gathers them. The input either reads a single matching source in place
 * or sums its sources into a buffer of its own. InputFixture does the preparation that has to come
 * before the first block.
 */
#include "engine/audio_processor_node.h"
#include "tests/support/engine/test_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::Each;
using ::testing::ElementsAre;

constexpr int blockLength = 4;

TEST (Ports, KindsNameThemselvesAndSayWhetherTheyReceive)
{
    AudioInput audioInput { "in" };
    AudioOutput audioOutput { "out", ChannelLayout::mono };
    EventsInput eventsInput { "eventsIn" };
    EventsOutput eventsOutput { "eventsOut", nullptr };
    ModParameter modulation { "gain", 0.0, 1.0, {}, 0.0 };
    ChoiceParameterOptionalCallback<0> choice { "mode", { "a", "b" }, {}, "a" };

    // The rows hold references, so the ports are declared first and outlive the table.
    const struct
    {
        const Port& port;
        const char* type;
        bool input;
    } cases[] = {
        { audioInput, "Audio Input", true },      { audioOutput, "Audio Output", false },
        { eventsInput, "Events Input", true },    { eventsOutput, "Events Output", false },
        { modulation, "Modulation Input", true }, { choice, "Choice Parameter Input", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.port.getType(), c.type);
        EXPECT_EQ (c.port.isInput(), c.input) << c.type;
    }
}

// A second connect() replaces the first source without a disconnect() in between.
TEST (Ports, EventsInputHoldsAtMostOneOutput)
{
    EventsInput input { "eventsIn" };
    EventsOutput first { "a", nullptr }, second { "b", nullptr };

    EXPECT_EQ (input.getSource(), nullptr);
    input.connect (first);
    input.connect (second);
    EXPECT_EQ (input.getSource(), &second);
    input.disconnect();
    EXPECT_EQ (input.getSource(), nullptr);
}

// An input that accepts exactly one layout keeps it whatever feeds it. With no entry or several,
// it is mono until a stereo source is added, so mono and stereo together give stereo.
TEST (Ports, InputLayoutFollowsSourcesUnlessItAcceptsOneLayout)
{
    const struct
    {
        std::initializer_list<ChannelLayout> accepted;
        std::initializer_list<ChannelLayout> sources;
        ChannelLayout expected;
    } cases[] = {
        { {}, {}, ChannelLayout::mono },
        { { ChannelLayout::mono, ChannelLayout::stereo }, {}, ChannelLayout::mono },
        { { ChannelLayout::mono, ChannelLayout::stereo }, { ChannelLayout::mono }, ChannelLayout::mono },
        { { ChannelLayout::mono, ChannelLayout::stereo },
          { ChannelLayout::mono, ChannelLayout::stereo },
          ChannelLayout::stereo },
        { { ChannelLayout::mono }, { ChannelLayout::stereo }, ChannelLayout::mono },
        { { ChannelLayout::stereo }, {}, ChannelLayout::stereo },
        // Two entries mean "follow the sources", whatever they are.
        { { ChannelLayout::mono, ChannelLayout::mono }, { ChannelLayout::stereo }, ChannelLayout::stereo },
    };

    for (const auto& c : cases)
    {
        // Made before the input, so the sources the graph hands out outlive the input that refers
        // to them.
        TestGraph graph;
        AudioInput input { "in", c.accepted };
        for (const auto layout : c.sources)
            input.addSource (graph.addSource (layout));

        EXPECT_EQ (input.getChannelLayout(), c.expected) << "case with " << c.sources.size() << " sources";
    }
}

/** One input fed by sources of the given layouts, prepared like a graph would. */
struct InputFixture
{
    // The sources are added first, because the input's layout, and with it the channel count and
    // the direct source, depends on them. updateChannels() comes last, once the buffer is assigned
    // and the sources are prepared.
    InputFixture (std::initializer_list<ChannelLayout> accepted, std::initializer_list<ChannelLayout> sourceLayouts)
        : input ("in", accepted)
    {
        for (const auto layout : sourceLayouts)
        {
            auto& source = graph.addSource (layout);
            sources.push_back (&source);
            input.addSource (source);
        }

        graph.assignBuffer (input);
        graph.prepareSources();
        input.updateChannels (48000.0, 64);
    }

    // Starts the graph's block and the input's in one step, which leaves no moment to write to the
    // sources. Tests that need samples call the two steps themselves and write in between.
    void begin() { input.beginBlock (graph.beginBlock (blockLength)); }

    TestGraph graph;
    AudioInput input;
    // Not owned: the graph holds the outputs, in the order of the layouts given.
    std::vector<AudioOutput*> sources;
};

// The layouts differ, so the source can't be read in place and there is no direct source. The
// right channel is dropped, not mixed in: the first sample is 1, where a sum would give 11.
TEST (Ports, MonoOnlyInputFedStereoTakesTheLeftChannel)
{
    InputFixture f ({ ChannelLayout::mono }, { ChannelLayout::stereo });
    EXPECT_EQ (f.input.getNumChannels(), 1u);
    EXPECT_EQ (f.input.getDirectSource(), nullptr);

    f.graph.beginBlock (blockLength);
    TestGraph::write (*f.sources[0], 0, { 1, 2, 3, 4 });
    TestGraph::write (*f.sources[0], 1, { 10, 20, 30, 40 });
    // Has to follow the writes, as this call gathers what the sources hold.
    f.input.beginBlock ({ blockLength });

    EXPECT_FALSE (f.input.isSilent());
    EXPECT_THAT (TestGraph::read (f.input, 0), ElementsAre (1, 2, 3, 4));
}

// The mono source goes to both channels: the first samples are 1 + 10 = 11 on the left and 1 + 100
// = 101 on the right.
TEST (Ports, MonoAndStereoSourcesSumToStereo)
{
    InputFixture f ({ ChannelLayout::mono, ChannelLayout::stereo }, { ChannelLayout::mono, ChannelLayout::stereo });
    EXPECT_EQ (f.input.getNumChannels(), 2u);
    EXPECT_EQ (f.input.getDirectSource(), nullptr);

    f.graph.beginBlock (blockLength);
    TestGraph::write (*f.sources[0], 0, { 1, 2, 3, 4 });
    TestGraph::write (*f.sources[1], 0, { 10, 20, 30, 40 });
    TestGraph::write (*f.sources[1], 1, { 100, 200, 300, 400 });
    f.input.beginBlock ({ blockLength });

    EXPECT_THAT (TestGraph::read (f.input, 0), ElementsAre (11, 22, 33, 44));
    EXPECT_THAT (TestGraph::read (f.input, 1), ElementsAre (101, 202, 303, 404));
}

// The first source is only marked silent and adds nothing, so the first sample is 1 + 1 = 2 from
// the other two. One source with sound is enough to keep the input from being silent.
TEST (Ports, SilentSourcesAreSkippedAndAllSilentMakesTheInputSilent)
{
    InputFixture f ({}, { ChannelLayout::mono, ChannelLayout::mono, ChannelLayout::mono });

    f.graph.beginBlock (blockLength);
    // Marked after the graph has started the block, since a new block clears the mark.
    f.sources[0]->setSilent();
    TestGraph::write (*f.sources[1], 0, { 1, 2, 3, 4 });
    TestGraph::write (*f.sources[2], 0, { 1, 1, 1, 1 });
    f.input.beginBlock ({ blockLength });
    EXPECT_FALSE (f.input.isSilent());
    EXPECT_THAT (TestGraph::read (f.input, 0), ElementsAre (2, 3, 4, 5));

    f.graph.beginBlock (blockLength);
    for (auto* source : f.sources)
        source->setSilent();
    f.input.beginBlock ({ blockLength });
    EXPECT_TRUE (f.input.isSilent());
    EXPECT_THAT (TestGraph::read (f.input, 0), Each (0.0f));
}

// With a single source of the same layout the input hands out the source's own pointer. When that
// source is silent, the pointer is that of the graph's shared zeros instead, so old samples in the
// source's buffer are not read.
TEST (Ports, OneSourceOfTheSameLayoutIsReadInPlaceWithItsSilence)
{
    InputFixture f ({}, { ChannelLayout::stereo });
    ASSERT_EQ (f.input.getDirectSource(), f.sources[0]);

    f.graph.beginBlock (blockLength);
    TestGraph::write (*f.sources[0], 1, { 5, 6, 7, 8 });
    f.input.beginBlock ({ blockLength });
    EXPECT_EQ (f.input.getReadPointer (1), f.sources[0]->getWritePointer (1)) << "read in place, not copied";
    EXPECT_THAT (TestGraph::read (f.input, 1), ElementsAre (5, 6, 7, 8));

    f.graph.beginBlock (blockLength);
    f.sources[0]->setSilent();
    f.input.beginBlock ({ blockLength });
    EXPECT_TRUE (f.input.isSilent());
    EXPECT_EQ (f.input.getReadPointer (0), f.graph.getZeros().data());
}

// Without sources the input still has one channel and the length of the current block, so a reader
// needs no special case.
TEST (Ports, InputWithoutSourcesIsSilentEveryBlock)
{
    InputFixture f ({}, {});
    EXPECT_EQ (f.input.getNumChannels(), 1u);

    for (int block = 0; block < 3; ++block)
    {
        f.begin();
        EXPECT_TRUE (f.input.isSilent());
        EXPECT_EQ (f.input.getNumSamples(), static_cast<std::size_t> (blockLength));
    }
}

// The layout function reads a local variable that the loop changes. getChannelLayout() shows the
// new value at once, while the channel count is checked after updateChannels(). The value 7 is
// handed back as it is and gives 0 channels.
TEST (Ports, OutputLayoutIsAskedAfreshAndUnknownLayoutsHaveNoChannels)
{
    auto layout = ChannelLayout::mono;
    AudioOutput output { "out", [&layout] { return layout; } };
    TestGraph graph;
    graph.assignBuffer (output);

    const struct
    {
        ChannelLayout layout;
        std::size_t channels;
    } cases[] = { { ChannelLayout::mono, 1 }, { ChannelLayout::stereo, 2 }, { static_cast<ChannelLayout> (7), 0 } };

    for (const auto& c : cases)
    {
        layout = c.layout;
        EXPECT_EQ (output.getChannelLayout(), c.layout);
        output.updateChannels (48000.0, 64);
        EXPECT_EQ (output.getNumChannels(), c.channels);
    }
}

// The first block is marked silent and has 4 samples; the second has 3. Neither the mark nor the
// old length may remain.
TEST (Ports, OutputBlockStartsNotSilentWithTheBlockLength)
{
    TestGraph graph;
    auto& output = graph.addSource (ChannelLayout::stereo);
    graph.prepareSources();

    graph.beginBlock (blockLength);
    output.setSilent();
    graph.beginBlock (3);

    EXPECT_FALSE (output.isSilent());
    EXPECT_EQ (output.getNumSamples(), 3u);
    EXPECT_EQ (output.getWriteBlock().getNumChannels(), 2u);
    EXPECT_EQ (output.getWriteBlock().getNumSamples(), 3u);
}

// The mono channel is used for both stereo channels, so adding it to its own copy doubles it: 1,
// 2, 3, 4 becomes 2, 4, 6, 8. Once mono is silent, adding it changes nothing and copying it clears
// the target.
TEST (Ports, CopyAndAddWrapChannelsAndTreatSilenceAsZeros)
{
    TestGraph graph;
    auto& mono = graph.addSource (ChannelLayout::mono);
    auto& stereo = graph.addSource (ChannelLayout::stereo);
    graph.prepareSources();
    graph.beginBlock (blockLength);
    TestGraph::write (mono, 0, { 1, 2, 3, 4 });

    stereo.copyFrom (mono);
    EXPECT_THAT (TestGraph::read (stereo, 0), ElementsAre (1, 2, 3, 4));
    EXPECT_THAT (TestGraph::read (stereo, 1), ElementsAre (1, 2, 3, 4));

    stereo.addFrom (mono);
    EXPECT_THAT (TestGraph::read (stereo, 1), ElementsAre (2, 4, 6, 8));

    mono.setSilent();
    stereo.addFrom (mono);
    EXPECT_THAT (TestGraph::read (stereo, 1), ElementsAre (2, 4, 6, 8));
    stereo.copyFrom (mono);
    EXPECT_THAT (TestGraph::read (stereo, 0), Each (0.0f));
    // The zeros are shared by whatever is silent, so no copy or add may have written to them.
    EXPECT_THAT (graph.getZeros(), Each (0.0f));
}
} // namespace
