/*
 * Checks that the Offset node adds its offset to the input, ramps changes, accepts modulation,
 * handles silent and empty blocks and allocates nothing while processing. OffsetFixture makes the
 * node from a tree through the factory, connects an optional source and prepares the graph; its
 * process then fills the source and runs one block. Tests change the offset by writing to the
 * parameter's tree between blocks, then read the output buffer, which holds the latest block only.
 */
#include "nodes/events/arithmetic_nodes.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/engine/node_type_value.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::Pointwise;

// At 1000 Hz the 5 ms ramp takes 5 samples.
constexpr double sampleRate = 1000.0;
// Longer than the 5-sample ramp, so one block shows the whole ramp and three settled samples after
// it.
constexpr int blockLength = 8;

/** An Offset node made by the factory from a tree, in a test graph with one
    source on its audio input (of the given layout, or none). */
struct OffsetFixture
{
    explicit OffsetFixture (std::optional<ChannelLayout> inputLayout, double offsetValue = 0.0)
        : tree (ids::Node, { { ids::objectName, "shift" }, { ids::nodeType, test::nodeTypeValue<Offset>() } },
                { DataTree (ids::NumberParameter, { { ids::objectName, "offset" }, { ids::value, offsetValue } }) }),
          node (AudioNodeFactory::create (tree, resources, EngineEnvironmentView {}))
    {
        graph.assignBuffers (*node);
        if (inputLayout)
        {
            // The source is connected before prepare, so the node is prepared with its input
            // layout known. A test that adds a source later has to call prepare again.
            source = &graph.addSource (*inputLayout);
            node->getMainInput()->addSource (*source);
        }
        graph.prepare (*node, sampleRate);
    }

    ModParameter& offsetParameter() const
    {
        for (auto* port : node->getPorts())
            if (auto* parameter = dynamic_cast<ModParameter*> (port))
                return *parameter;
        throw std::logic_error ("Offset has no modulation input");
    }

    /** One block; the source's channel c holds 1, 2, 3, ... plus 10 c, or is silent. */
    void process (bool sourceSilent = false, int numSamples = blockLength)
    {
        graph.beginBlock (numSamples);
        if (source != nullptr)
        {
            for (std::size_t c = 0; c < source->getNumChannels(); ++c)
                for (int s = 0; s < numSamples; ++s)
                    source->getWritePointer (c)[s] = static_cast<float> (s + 1 + 10 * static_cast<int> (c));
            if (sourceSilent)
                source->setSilent();
        }
        node->processWithPorts ({ numSamples });
    }

    AudioOutput& output() const { return *node->getMainOutput(); }
    DataTree parameterTree() const { return tree.getChild (0); }

    // The order of these members matters, as they are initialised in it: resources refers into
    // resourcesFixture, and node is created from both resources and tree.
    test::ProjectResourcesFixture resourcesFixture;
    ProjectResources& resources = resourcesFixture.resources;
    DataTree tree;
    std::unique_ptr<AudioProcessorNode> node;
    TestGraph graph;
    AudioOutput* source = nullptr;
};

TEST (Offset, ZeroOffsetReproducesTheInputAndPassesSilenceOn)
{
    OffsetFixture f (ChannelLayout::stereo);
    f.process();
    EXPECT_EQ (f.output().getNumChannels(), 2u);
    EXPECT_THAT (TestGraph::read (f.output(), 0), ElementsAre (1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_THAT (TestGraph::read (f.output(), 1), ElementsAre (11, 12, 13, 14, 15, 16, 17, 18));

    // Only the silent flag is checked here: with an offset of zero, a silent input must give an
    // output marked silent.
    f.process (true);
    EXPECT_TRUE (f.output().isSilent());
}

TEST (Offset, OffsetFromTheTreeIsWrittenOverSilenceWithoutARamp)
{
    // With no source the output is mono. The value is already in the tree when the node is
    // created, so the first sample is 0.5 and not a step towards it.
    OffsetFixture f (std::nullopt, 0.5);
    f.process();
    EXPECT_FALSE (f.output().isSilent());
    EXPECT_EQ (f.output().getNumChannels(), 1u);
    EXPECT_THAT (TestGraph::read (f.output(), 0), Each (0.5f));
}

TEST (Offset, ChangeRampsInStraightStepsOverFiveMilliseconds)
{
    OffsetFixture f (ChannelLayout::mono);
    f.process();

    // The block before ran at offset 0, so this change has a value to ramp from: 1.0 over 5
    // samples is 0.2 a step, and the first sample already holds one step.
    f.parameterTree().setProperty (ids::value, 1.0, nullptr);
    f.process (true);
    EXPECT_THAT (TestGraph::read (f.output(), 0),
                 Pointwise (FloatEq(), std::vector<float> { 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f }));

    // The ramp is over, so the input 1 to 8 comes out raised by exactly 1.
    f.process();
    EXPECT_THAT (TestGraph::read (f.output(), 0), ElementsAre (2, 3, 4, 5, 6, 7, 8, 9));
}

TEST (Offset, ModulationAddsToTheOffsetAndStaysInItsRange)
{
    OffsetFixture f (ChannelLayout::mono, 1.0);
    auto& modulation = f.graph.addSource (ChannelLayout::mono);
    f.offsetParameter().addSource (modulation);
    // The fixture prepared the node before the modulation source was connected, so it is prepared
    // again here. The first block then gives 1 + 2 = 3 from its first sample.
    f.graph.prepare (*f.node, sampleRate);

    f.graph.beginBlock (blockLength);
    TestGraph::fill (modulation, 2.0f);
    TestGraph::fill (*f.source, 0.0f);
    f.node->processWithPorts ({ blockLength });
    EXPECT_THAT (TestGraph::read (f.output(), 0), Each (3.0f)) << "initialised at the block start: no ramp";

    f.parameterTree().setProperty (ids::value, 1e9, nullptr);
    EXPECT_EQ (f.offsetParameter().getValueAtBlockStart(), 16'000'000.0f);
}

TEST (Offset, EmptyBlockWritesNothing)
{
    OffsetFixture f (ChannelLayout::mono, 0.5);
    // The offset is not zero, so any write would replace the stale pattern that the test graph
    // leaves in the buffer.
    f.process (false, 0);
    EXPECT_EQ (f.output().getNumSamples(), 0u);
    EXPECT_EQ (f.output().getWritePointer (0)[0], TestGraph::stalePattern);
}

TEST (Offset, ProcessingAllocatesNothing)
{
    OffsetFixture f (ChannelLayout::stereo);
    f.process();
    f.parameterTree().setProperty (ids::value, 0.25, nullptr);

    // Counting starts after the first block and the property change, so only processing is
    // measured. The four blocks cover the ramp to 0.25, settled blocks and, at index 2, a silent
    // input.
    const test::ScopedRealtimeCallCounter allocations;
    for (int block = 0; block < 4; ++block)
        f.process (block == 2);
    EXPECT_EQ (allocations.getAllocationCount(), 0u);
}
} // namespace
