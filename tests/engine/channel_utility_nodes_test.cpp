/*
 * Checks three nodes that copy, split and join channels, by feeding them known sample values and
 * reading their outputs. The fixture connects one source per input, prepares the node, and on each
 * block writes the sources before processing. The values encode source, channel and position, so a
 * sample taken from the wrong place is visible in the result. Silence is checked in two ways: by
 * the output's silent flag, and by the stale pattern that remains where nothing was written.
 */
#include "engine/channel_utility_nodes.h"
#include "foundation/logging.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/log_capture.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::Each;
using ::testing::ElementsAre;

constexpr int blockLength = 3;

/** A node in a test graph with one source per input (null: unconnected). */
template <typename Node>
struct NodeFixture
{
    // The first layout goes to the main input and the rest to the further inputs in order. A null
    // layout still takes up its input and an entry in sources, so later indices do not shift. A
    // connected layout beyond the last input has nowhere to go, so list no more than the node has
    // inputs.
    explicit NodeFixture (std::initializer_list<std::optional<ChannelLayout>> sourceLayouts)
    {
        graph.assignBuffers (node);
        auto* input = node.getMainInput();
        std::size_t further = 0;

        for (const auto& layout : sourceLayouts)
        {
            AudioOutput* source = layout ? &graph.addSource (*layout) : nullptr;
            if (source != nullptr)
                input->addSource (*source);
            sources.push_back (source);
            input = further < node.getFurtherInputs().size() ? node.getFurtherInputs()[further++] : nullptr;
        }

        graph.prepare (node);
    }

    /** Begins a block: source i writes {10i + 1, 10i + 2, ...} on its left channel and 100 more on its right. */
    void process (std::initializer_list<bool> silentSources = {})
    {
        graph.beginBlock (blockLength);
        for (std::size_t i = 0; i < sources.size(); ++i)
        {
            if (sources[i] == nullptr)
                continue;

            const auto base = static_cast<float> (10 * i);
            for (std::size_t c = 0; c < sources[i]->getNumChannels(); ++c)
                for (int s = 0; s < blockLength; ++s)
                    sources[i]->getWritePointer (c)[s] = base + static_cast<float> (s + 1 + 100 * c);

            // Marked silent only after samples were written, so a node that ignores the flag and
            // reads the buffer produces nonzero values. Sources past the end of the list stay
            // audible.
            if (i < silentSources.size() && silentSources.begin()[i])
                sources[i]->setSilent();
        }
        node.processWithPorts ({ blockLength });
    }

    AudioOutput& output (std::size_t index = 0)
    {
        return index == 0 ? *node.getMainOutput() : *node.getFurtherOutputs()[index - 1];
    }

    TestGraph graph;
    Node node;
    std::vector<AudioOutput*> sources;
};

TEST (PassThru, CopiesItsInputInItsLayout)
{
    NodeFixture<PassThru> stereo ({ ChannelLayout::stereo });
    stereo.process();
    EXPECT_EQ (stereo.output().getNumChannels(), 2u);
    EXPECT_THAT (TestGraph::read (stereo.output(), 0), ElementsAre (1, 2, 3));
    EXPECT_THAT (TestGraph::read (stereo.output(), 1), ElementsAre (101, 102, 103));

    NodeFixture<PassThru> mono ({ ChannelLayout::mono });
    mono.process();
    EXPECT_EQ (mono.output().getNumChannels(), 1u);
    EXPECT_THAT (TestGraph::read (mono.output(), 0), ElementsAre (1, 2, 3));
}

TEST (PassThru, UnconnectedInputGivesSilenceAndWritesNothing)
{
    NodeFixture<PassThru> f ({ std::nullopt });
    f.process();
    EXPECT_TRUE (f.output().isSilent());
    // Looks at the buffer itself, since the flag alone would not show whether the node had written
    // zeros as well.
    EXPECT_THAT (std::vector<float> (f.output().getWritePointer (0), f.output().getWritePointer (0) + blockLength),
                 Each (TestGraph::stalePattern));
}

// The main output takes the left channel and the further output the right. With a mono input both
// carry the same samples, and with no input both are flagged silent.
TEST (DualMonoSplitter, SplitsStereoAndDuplicatesMono)
{
    NodeFixture<DualMonoSplitter> stereo ({ ChannelLayout::stereo });
    stereo.process();
    EXPECT_THAT (TestGraph::read (stereo.output (0), 0), ElementsAre (1, 2, 3));
    EXPECT_THAT (TestGraph::read (stereo.output (1), 0), ElementsAre (101, 102, 103));

    NodeFixture<DualMonoSplitter> mono ({ ChannelLayout::mono });
    mono.process();
    EXPECT_THAT (TestGraph::read (mono.output (0), 0), ElementsAre (1, 2, 3));
    EXPECT_THAT (TestGraph::read (mono.output (1), 0), ElementsAre (1, 2, 3));

    NodeFixture<DualMonoSplitter> unconnected ({ std::nullopt });
    unconnected.process();
    EXPECT_TRUE (unconnected.output (0).isSilent());
    EXPECT_TRUE (unconnected.output (1).isSilent());
}

TEST (DualMonoMerger, JoinsFirstChannelsAndZeroesASilentSide)
{
    NodeFixture<DualMonoMerger> leftOnly ({ ChannelLayout::mono, std::nullopt });
    leftOnly.process();
    EXPECT_FALSE (leftOnly.output().isSilent());
    EXPECT_THAT (TestGraph::read (leftOnly.output(), 0), ElementsAre (1, 2, 3));
    // The stereo output as a whole is not silent, so the missing side has to be written as zeros;
    // otherwise stale samples would be heard there.
    EXPECT_THAT (TestGraph::read (leftOnly.output(), 1), ElementsAre (0, 0, 0));

    NodeFixture<DualMonoMerger> both ({ ChannelLayout::mono, ChannelLayout::mono });
    // With both sides silent the flag is enough, and the node skips the writing altogether.
    both.process ({ true, true });
    EXPECT_TRUE (both.output().isSilent());
    EXPECT_THAT (
        std::vector<float> (both.output().getWritePointer (1), both.output().getWritePointer (1) + blockLength),
        Each (TestGraph::stalePattern))
        << "left untouched";
}

TEST (DualMonoMerger, StereoInputIsReportedAtEveryPrepareAndOnlyItsFirstChannelUsed)
{
    // The capture must exist before the fixture, whose constructor already prepares the node and
    // causes the first of the two warnings.
    test::LogCapture log { getLuaLogger() };
    NodeFixture<DualMonoMerger> f ({ ChannelLayout::mono, ChannelLayout::stereo });
    f.graph.prepare (f.node);
    f.process();

    EXPECT_THAT (log.texts(), ElementsAre ("DualMonoMerger rightIn not mono, extra channels are discarded.",
                                           "DualMonoMerger rightIn not mono, extra channels are discarded."));
    EXPECT_EQ (log.lines().front().level, spdlog::level::warn);
    // The right input is source 1, whose left channel holds 11, 12, 13. Its second channel, 111
    // and up, must not appear.
    EXPECT_THAT (TestGraph::read (f.output(), 1), ElementsAre (11, 12, 13));
}

TEST (ChannelUtilityNodes, ProcessingAllocatesNothing)
{
    // The pass-through's input sums two sources into its own buffer; the others read in place.
    NodeFixture<PassThru> passThru ({ ChannelLayout::stereo });
    // Connected after the fixture's own prepare, so the node is prepared again before counting
    // begins. This source is not in the fixture's list, so process() writes no samples to it.
    passThru.node.getMainInput()->addSource (passThru.graph.addSource (ChannelLayout::mono));
    passThru.graph.prepare (passThru.node);
    NodeFixture<DualMonoSplitter> splitter ({ ChannelLayout::stereo });
    NodeFixture<DualMonoMerger> merger ({ ChannelLayout::mono, ChannelLayout::mono });

    const test::ScopedRealtimeCallCounter allocations;
    for (int block = 0; block < 3; ++block)
    {
        passThru.process();
        splitter.process();
        // The middle block silences the right side, which takes the merger through its
        // zero-filling path while allocations are counted.
        merger.process ({ false, block == 1 });
    }
    EXPECT_EQ (allocations.getAllocationCount(), 0u);

    // Creating a string from text allocates, so the count must rise now; without this, a counter
    // that never worked would also give the zero above.
    const juce::String allocated ("the counter is live");
    EXPECT_GE (allocations.getAllocationCount(), 1u);
}
} // namespace
