#include "engine/channel_utility_nodes.h"
#include "tests/engine/audio_graph_fixture.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>

namespace
{
using namespace tolvin;
using test::GraphFixture;
using test::ProbeNode;

juce::String numbered (int i)
{
    return "n" + juce::String (i).paddedLeft ('0', 2);
}

/** A chain of probes n00 → n01 → … each adding 1. */
std::vector<ProbeNode*> addChain (GraphFixture& f, int length)
{
    std::vector<ProbeNode*> chain;
    for (int i = 0; i < length; ++i)
    {
        chain.push_back (&f.add (numbered (i), 1.0f));
        if (i > 0)
            f.connect (numbered (i - 1) + ".audioOut", numbered (i) + ".audioIn");
    }
    return chain;
}

TEST (AudioGraphBuffers, AChainOfInPlaceInputsNeedsTwoBuffersBesideTheSilentOne)
{
    GraphFixture f;
    const auto chain = addChain (f, 64);

    ASSERT_TRUE (f.prepare());
    f.process();

    EXPECT_EQ (f.graph.getBufferCount(), 3u);
    EXPECT_EQ (chain.back()->heard[0][0], 63.0f);
    EXPECT_EQ (chain.back()->heard[0][15], 63.0f);
    EXPECT_TRUE (chain.front()->heardSilent);
}

TEST (AudioGraphBuffers, AnEmptyGraphPlansOnlyTheSilentBuffer)
{
    AudioGraph graph;
    EXPECT_EQ (graph.getBufferCount(), 0u);

    ASSERT_TRUE (graph.prepare (48000.0, 16));
    graph.process ({ 16 });

    EXPECT_EQ (graph.getBufferCount(), 1u);
    EXPECT_TRUE (graph.getProcessingOrder().empty());
}

TEST (AudioGraphBuffers, AnUnreadOutputFreesItsBufferForTheNextNode)
{
    GraphFixture f;
    f.add ("a");
    f.add ("b");
    f.add ("x");
    f.chain ({ { "a", "b" } });

    ASSERT_TRUE (f.prepare());

    ASSERT_THAT (f.order(), ::testing::ElementsAre ("x", "a", "b"));
    EXPECT_EQ (f.graph.getBufferCount(), 3u);
}

TEST (AudioGraphBuffers, SummedInputsAndOutputsNeverShareABufferWhileTheyAreRead)
{
    // Two fan-ins in a row: every summing input needs a buffer of its own,
    // and each output must survive until its last reader has processed.
    GraphFixture f;
    f.add ("a", 1.0f);
    f.add ("b", 2.0f);
    auto& c = f.add ("c", 10.0f);
    auto& d = f.add ("d", 100.0f);
    auto& e = f.add ("e");
    f.chain ({ { "a", "c" }, { "b", "c" }, { "a", "d" }, { "c", "d" }, { "b", "e" }, { "c", "e" }, { "d", "e" } });

    ASSERT_TRUE (f.prepare());
    f.process();
    f.process(); // a second block over the same, now dirty, buffers

    EXPECT_EQ (c.heard[0][0], 3.0f);    // a + b
    EXPECT_EQ (d.heard[0][0], 14.0f);   // a + c
    EXPECT_EQ (e.heard[0][15], 129.0f); // b + c + d
    EXPECT_NE (c.audioIn.getReadPointer (0), c.audioOut.getWritePointer (0));
}

TEST (AudioGraphBuffers, StereoSignalsUseBothChannelsOfTheirBuffer)
{
    GraphFixture f;
    f.add ("left", 1.0f);
    f.add ("right", 2.0f);
    f.addNode<DualMonoMerger> ("merge");
    auto& sink = f.add ("sink");
    auto& unconnected = f.add ("unconnected");
    f.connect ("left.audioOut", "merge.leftIn");
    f.connect ("right.audioOut", "merge.rightIn");
    f.connect ("merge.audioOut", "sink.audioIn");

    ASSERT_TRUE (f.prepare());
    f.process();

    EXPECT_EQ (sink.heardChannels, 2u);
    EXPECT_EQ (sink.heard[0][0], 1.0f);
    EXPECT_EQ (sink.heard[1][15], 2.0f);
    EXPECT_EQ (unconnected.heardChannels, 1u);
    EXPECT_TRUE (unconnected.heardSilent);
}

TEST (AudioGraphBuffers, ProcessingAllocatesNothing)
{
    // 64 nodes: a chain with modulation taps, a fan-in, a pass-through that
    // stays (a doubled signal) and a delay node for a latent branch.
    GraphFixture f;
    const auto chain = addChain (f, 58);
    f.add ("slow", 0.0f, 32);
    f.add ("mix");
    f.addNode<PassThru> ("junction");
    f.add ("mod");
    f.add ("tap");
    f.add ("end");
    f.chain ({ { "n57", "slow" },
               { "slow", "mix" },
               { "n57", "mix" },
               { "n10", "junction" },
               { "n10", "end" },
               { "junction", "end" },
               { "mix", "end" } });
    f.connect ("n20.audioOut", "mod.offset");
    f.connect ("n30.audioOut", "tap.offset");
    f.connect ("n30.eventsOut", "tap.eventsIn");
    ASSERT_TRUE (f.prepare());
    ASSERT_EQ (f.order().size(), 67u); // and the delay nodes of mix's and end's early sources

    test::ScopedRealtimeCallCounter allocations;
    for (int block = 0; block < 8; ++block)
        f.process (block * GraphFixture::blockSize);
    f.process (0, 0);

    EXPECT_EQ (allocations.getAllocationCount(), 0u);
}
} // namespace
