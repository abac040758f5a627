/*
 * Checks what install() and the engine's settings make of an audio tree: how much memory the graph
 * gets, which trees are refused, and when a graph is rebuilt. The helpers build trees that the
 * tests hand to a fresh fixture, whose node factory counts the nodes it makes and whose callback
 * counts reported rebuilds. Apart from the arena size test, which calls a static function, the
 * results are read from the built graph, its environment, the real-time copy and the log.
 * Everything runs on the test's thread without pumping messages, so the effects must be there when
 * the call returns.
 */
#include "tests/engine/audio_engine_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::EngineFixture;
using test::graphTree;
using test::nodeTree;

constexpr const char* memoryExhausted = "Realtime memory exhausted. Can't initialize AudioGraph.\nHint: You may have "
                                        "too many EventScripts, or be using too much memory in one of them.";

// The voice count is a child object of the node, named by ids::numVoices, and not a property of
// the node itself.
DataTree numVoices (const juce::var& value)
{
    return DataTree (ids::NumberParameter, { { ids::objectName, ids::numVoices.toString() }, { ids::value, value } });
}

/** A "Polyphony" node running its children in that many voices. */
DataTree polyphony (const juce::var& voices, std::initializer_list<DataTree> children)
{
    auto tree = nodeTree ("poly", "Polyphony");
    tree.addChild (numVoices (voices), -1, nullptr);
    for (const auto& child : children)
        tree.addChild (child, -1, nullptr);
    return tree;
}

DataTree eventScripts (int count)
{
    auto tree = graphTree ({});
    for (int i = 0; i < count; ++i)
        tree.addChild (nodeTree ("script" + juce::String (i), "EventScript"), -1, nullptr);
    return tree;
}

/** An audio object whose only node lies that many levels below it, inside nested graphs. */
DataTree nestedTo (int levels)
{
    auto node = nodeTree ("deep", "Scale");
    // Wraps the node levels - 1 times. With 1 it lies directly in the outer graph; with 3 it lies
    // inside two nested graphs "g".
    for (int level = 1; level < levels; ++level)
    {
        DataTree nested (ids::AudioGraph, { { ids::objectName, "g" } });
        nested.addChild (node, -1, nullptr);
        node = nested;
    }
    return graphTree ({ node });
}

TEST (AudioEngine, TheArenaIsSizedForTheEventScriptsWithoutOverflowing)
{
    struct Case
    {
        std::uint64_t scripts, bytes;
    };
    // Used to reach the point where multiplying by the bytes per script no longer fits in 64 bits.
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    // A script takes 768000 bytes, with a floor of 3145728. Four scripts need 3072000 and stay at
    // the floor; five need 3840000 and pass it. largest / 768000 + 1 is the smallest count whose
    // product overflows, and there the result stays at the largest value instead of wrapping round
    // to a small one.
    const Case cases[] = {
        { 0, 3145728 },       { 4, 3145728 }, { 5, 3840000 }, { 8, 6144000 }, { largest / 768000 + 1, largest },
        { largest, largest },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioEngine::getArenaBytes (c.scripts), c.bytes) << c.scripts << " scripts";
}

TEST (AudioEngine, InstallGivesTheGraphAnArenaForItsEventScripts)
{
    struct Case
    {
        const char* name;
        DataTree audio;
        std::size_t arenaBytes;
    };
    // The last case has a single script in the tree but needs memory for eight, because the
    // polyphonic node runs it once per voice: 8 × 768000 = 6144000.
    const Case cases[] = {
        { "no event script", test::amplifierGraph(), 3145728 },
        { "five event scripts", eventScripts (5), 5 * 768000 },
        { "one script in eight voices", graphTree ({ polyphony (8, { nodeTree ("s", "EventScript") }) }), 8 * 768000 },
    };
    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.engine.install (c.audio);

        ASSERT_TRUE (fixture.isBuilt()) << c.name;
        EXPECT_EQ (fixture.engine.getEnvironment()->getArenaBytes(), c.arenaBytes) << c.name;
        EXPECT_TRUE (fixture.engine.getGraph().isPrepared()) << c.name;
        EXPECT_EQ (fixture.rebuilds, 1) << c.name;
    }
}

TEST (AudioEngine, AnArenaBeyondAGibibyteIsRefusedAsExhaustedMemoryAndTheNextInstallWorks)
{
    // 1400 voices need 1075200000 bytes, just over a gibibyte, which a test machine could still allocate.
    for (const double voices : { 1400.0, 1.0e9 })
    {
        // The second count, 1.0e9 voices, asks for 768000000000000 bytes and must end in the same
        // refusal as the first.
        EngineFixture fixture;
        fixture.engine.install (graphTree ({ polyphony (voices, { nodeTree ("s", "EventScript") }) }));

        EXPECT_EQ (fixture.log.count (memoryExhausted), 1) << voices << " voices";
        EXPECT_FALSE (fixture.isBuilt()) << voices << " voices";
        EXPECT_TRUE (fixture.engine.getGraph().getProcessingOrder().empty()) << voices << " voices";
        EXPECT_EQ (fixture.nodesCreated, 0) << voices << " voices: refused before anything is built";

        // Uses the same engine again, to show that a refusal leaves nothing behind that blocks a
        // later install.
        fixture.engine.install (test::amplifierGraph());
        EXPECT_TRUE (fixture.isBuilt()) << voices << " voices";
        EXPECT_EQ (fixture.scaleNodes().size(), 1u) << voices << " voices";
    }
}

TEST (AudioEngine, WhatTheNodesAddToTheCopyWhileBuiltReachesTheMainTreeWithoutAWarning)
{
    // More nodes than the copy's ring holds changes: nothing may be lost on the way.
    for (const int nodes : { 1, DataTreeFIFO::DataTreeMessageQueue::slotCount + 10 })
    {
        // For a "Defaulted" node, the fixture's factory adds a "gain" object to the tree it is
        // given. That tree belongs to the real-time copy, so the addition has to travel back to
        // the main tree.
        EngineFixture fixture;
        DataTree audio (ids::AudioGraph);
        for (int i = 0; i < nodes; ++i)
            audio.addChild (nodeTree ("amp" + juce::String (i), "Defaulted"), -1, nullptr);
        fixture.engine.install (audio);

        // Looks at the last node of the copy first: if the factory had added nothing there, the
        // checks of the main tree would say little.
        ASSERT_EQ (fixture.engine.getRealtimeCopy().getChild (nodes - 1).getNumChildren(), 1) << nodes;
        // Each node is checked, because a full ring could lose some changes and still deliver
        // others. A count of 2 would mean that one arrived twice.
        for (int i = 0; i < nodes; ++i)
            ASSERT_EQ (audio.getChild (i).getNumChildren(), 1) << "node " << i << " of " << nodes;
        EXPECT_EQ (fixture.log.count ("Non-realtime safe operation!"), 0) << "the build allocates by design";
    }
}

TEST (AudioEngine, AnAudioObjectOfAnotherTypeIsRefusedAndReleasesTheGraph)
{
    EngineFixture fixture;
    fixture.engine.install (test::amplifierGraph());
    ASSERT_TRUE (fixture.isBuilt());

    // The tree is a "Node" at top level. The graph installed before must go too, rather than play
    // on behind the refusal.
    fixture.engine.install (nodeTree ("audio", "Scale"));

    EXPECT_TRUE (fixture.log.contains ("Top level Audio object must have type 'AudioGraph'. Got: Node"));
    EXPECT_FALSE (fixture.isBuilt());
    EXPECT_TRUE (fixture.engine.getGraph().getProcessingOrder().empty());
    EXPECT_EQ (fixture.engine.getRealtimeCopy().getType(), ids::AudioGraph) << "the mirror keeps its source";
}

TEST (AudioEngine, NodesNestedUpTo32LevelsAreBuiltAndDeeperOnesRefused)
{
    struct Case
    {
        int levels;
        bool built;
    };
    // 32 and 33 are the two sides of the limit; 1 is the plain case without nesting.
    for (const auto& c : { Case { 1, true }, Case { 32, true }, Case { 33, false } })
    {
        EngineFixture fixture;
        fixture.engine.install (nestedTo (c.levels));

        const bool refused = fixture.log.contains ("AudioGraph nesting is too deep. Maximum supported nesting is 32");
        EXPECT_EQ (refused, ! c.built) << c.levels << " levels";
        EXPECT_EQ (fixture.isBuilt(), c.built) << c.levels << " levels";
        EXPECT_EQ (fixture.scaleNodes().size(), c.built ? 1u : 0u) << c.levels << " levels";
        EXPECT_EQ (fixture.engine.getRealtimeCopy().getNumChildren(), 1) << "the mirror is set either way";

        // A rebuild starts from the tree already held, so it must come to the same verdict: the
        // deep tree is refused again and the others are built again.
        fixture.engine.rebuildLocked();
        EXPECT_EQ (fixture.isBuilt(), c.built) << c.levels << " levels, rebuilt";
    }
}

TEST (AudioEngine, TheGraphIsPreparedForTheDriversRateAndAtMost128Samples)
{
    struct Case
    {
        std::optional<std::pair<double, int>> format;
        double sampleRate, samplePeriod;
        int blockSize;
    };
    // Without a format the graph gets 10000 Hz and blocks of 1. A driver block of 512 is cut to
    // 128, while 64 is kept as it is. A rate of 0 gives a period of 0 and not the infinity of 1 /
    // 0.
    const Case cases[] = {
        { std::nullopt, 10000.0, 1.0e-4, 1 },
        { std::pair { 48000.0, 512 }, 48000.0, 1.0 / 48000.0, 128 },
        { std::pair { 44100.0, 64 }, 44100.0, 1.0 / 44100.0, 64 },
        { std::pair { 0.0, 128 }, 0.0, 0.0, 128 },
    };
    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.engine.install (test::amplifierGraph());
        if (c.format)
            fixture.engine.setProcessingFormat (c.format->first, c.format->second);

        const auto label = ::testing::Message() << c.sampleRate << " Hz, " << c.blockSize;
        ASSERT_TRUE (fixture.isBuilt()) << label;
        const auto& timing = fixture.engine.getEnvironment()->getTiming();
        EXPECT_EQ (timing.sampleRate, c.sampleRate) << label;
        EXPECT_DOUBLE_EQ (timing.samplePeriod, c.samplePeriod) << label;
        EXPECT_EQ (timing.maxBlockSize, c.blockSize) << label;
        // Fetched after the format was set, since that rebuild replaced the node made by
        // install().
        const auto nodes = fixture.scaleNodes();
        ASSERT_EQ (nodes.size(), 1u) << label;
        EXPECT_EQ (nodes[0]->preparedBlockSize, c.blockSize) << label;
        EXPECT_EQ (nodes[0]->preparedSampleRate, c.sampleRate) << label;
        EXPECT_EQ (fixture.rebuilds, c.format ? 2 : 1) << label << ": install, then the new format";
    }
}

TEST (AudioEngine, TheFormatSetBeforeInstallIsUsedByIt)
{
    EngineFixture fixture;
    // With no graph yet, the format is kept for later. The 256 samples are cut to 128 when
    // install() prepares the graph.
    fixture.engine.setProcessingFormat (96000.0, 256);
    EXPECT_FALSE (fixture.isBuilt()) << "nothing to rebuild yet";

    fixture.engine.install (test::amplifierGraph());
    ASSERT_EQ (fixture.scaleNodes().size(), 1u);
    EXPECT_EQ (fixture.scaleNodes()[0]->preparedSampleRate, 96000.0);
    EXPECT_EQ (fixture.scaleNodes()[0]->preparedBlockSize, 128);
}

TEST (AudioEngine, TheNonRealtimeModeRebuildsABuiltGraphAndStaysForTheNextInstalls)
{
    test::EngineFixture fixture;
    fixture.engine.setBusLayout (test::stereoInOut());
    fixture.engine.install (test::amplifierGraph());
    ASSERT_EQ (fixture.scaleNodes().size(), 1u);
    EXPECT_FALSE (fixture.scaleNodes()[0]->nonRealtime) << "real time unless told";

    fixture.engine.setNonRealtime (true);
    // The graph has one node, so nodesCreated equals the number of builds: one for install() and
    // one for the change of mode.
    EXPECT_EQ (fixture.nodesCreated, 2);
    // scaleNodes() is called again after each rebuild, because pointers from an earlier call
    // belong to the graph that was replaced.
    EXPECT_TRUE (fixture.scaleNodes().at (0)->nonRealtime);

    fixture.engine.install (test::amplifierGraph());
    EXPECT_TRUE (fixture.scaleNodes().at (0)->nonRealtime);
    fixture.engine.setNonRealtime (true);
    // The third build came from the second install(), and setting the mode it already had added
    // none.
    EXPECT_EQ (fixture.nodesCreated, 3) << "the same mode rebuilds nothing";
}

TEST (AudioEngine, ANewBusLayoutRebuildsTheTerminalsAndTheSameOneDoesNothing)
{
    EngineFixture fixture;
    fixture.engine.setBusLayout (test::stereoInOut());
    EXPECT_EQ (fixture.nodesCreated, 0) << "no graph to rebuild before install";

    fixture.engine.install (test::amplifierGraph());
    ASSERT_NE (fixture.engine.getIO(), nullptr);
    // One injected input for the one input bus. The terminals follow the layout, not the cables of
    // the graph.
    EXPECT_EQ (fixture.engine.getIO()->getInjectedInputs().size(), 1u);
    EXPECT_EQ (fixture.nodesCreated, 1);

    fixture.engine.setBusLayout (test::stereoInOut());
    EXPECT_EQ (fixture.nodesCreated, 1) << "the same layout";

    auto twoInputs = test::stereoInOut();
    // No cable uses "side", yet it still needs a terminal, so the graph is rebuilt.
    twoInputs.audioInputs.push_back ({ "side", static_cast<int> (ChannelLayout::mono) });
    fixture.engine.setBusLayout (twoInputs);
    EXPECT_EQ (fixture.nodesCreated, 2);
    EXPECT_EQ (fixture.engine.getBusLayout(), twoInputs);
    EXPECT_EQ (fixture.engine.getIO()->getInjectedInputs().size(), 2u);
    // The one report comes from install(). nodesCreated shows the second build, which the callback
    // isn't told about.
    EXPECT_EQ (fixture.rebuilds, 1) << "a layout change does not report a rebuild";
}

TEST (AudioEngine, TheUpdateRunsOnlyWhileTheAudioObjectHasChildren)
{
    EngineFixture fixture;
    EXPECT_FALSE (fixture.engine.isUpdateRunning());

    fixture.engine.install (test::amplifierGraph());
    EXPECT_TRUE (fixture.engine.isUpdateRunning());

    // Replaces the graph by one without children, which has to stop the update that the first
    // install started.
    fixture.engine.install (graphTree ({}));
    EXPECT_FALSE (fixture.engine.isUpdateRunning());
    EXPECT_TRUE (fixture.isBuilt()) << "an empty graph is still a graph";
}
} // namespace
