/*
 * Checks which node class AudioNodeFactory::create makes for a type name, what it returns and logs
 * when it makes none, and that nodes holding inner graphs create their inner nodes through it.
 * FactoryFixture supplies the resources and environment that creation needs and captures the Lua
 * log, so a test can check both the returned pointer and the reports. A type that is absent or
 * empty is logged by the factory, while an unknown one only gives null.
 */
#include "engine/channel_utility_nodes.h"
#include "engine/fixed_sample_rate_node.h"
#include "engine/oversampler_node.h"
#include "foundation/logging.h"
#include "nodes/events/arithmetic_nodes.h"
#include "nodes/factory/audio_node_factory.h"
#include "nodes/filters/filters_node_types.h"
#include "tests/support/engine/node_type_value.h"
#include "tests/support/log_capture.h"
#include "tests/support/project_resources_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::nodeTypeValue;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/** Creates nodes from trees with the factory, capturing the "lua" log. */
struct FactoryFixture
{
    std::unique_ptr<AudioProcessorNode> create (const juce::var& nodeType)
    {
        DataTree tree { ids::Node, { { ids::objectName, "n" } } };
        // A void type leaves the property out altogether, whereas an empty string sets it, so the
        // two cases can be told apart.
        if (! nodeType.isVoid())
            tree.setProperty (ids::nodeType, nodeType, nullptr);
        return AudioNodeFactory::create (tree, resources, view);
    }

    test::ProjectResourcesFixture resourcesFixture;
    // Refers into resourcesFixture, which therefore has to be declared first.
    ProjectResources& resources = resourcesFixture.resources;
    EngineEnvironmentView view;
    test::LogCapture log { getLuaLogger() };
};

TEST (AudioNodeFactory, MissingOrEmptyTypeIsReported)
{
    FactoryFixture f;
    // The empty braces make a void var, so this tree has no nodeType; the next has an empty one.
    // Each must add its own line to the log.
    EXPECT_EQ (f.create ({}), nullptr);
    EXPECT_EQ (f.create (""), nullptr);
    EXPECT_THAT (f.log.texts(), ElementsAre ("In NODE: nodeType not defined", "In NODE: nodeType not defined"));
    EXPECT_EQ (f.log.lines().front().level, spdlog::level::err);
}

TEST (AudioNodeFactory, UnknownTypeGivesNothingAndLeavesTheReportToTheCaller)
{
    FactoryFixture f;
    // Names must match exactly: a different case, a missing "SVF::" prefix, a trailing space and a
    // number are all unknown.
    for (const juce::var& unknown : { juce::var ("add"), juce::var ("offset"), juce::var ("MultiModeFilter"),
                                      juce::var (3), juce::var ("Offset ") })
        EXPECT_EQ (f.create (unknown), nullptr) << unknown.toString();

    EXPECT_THAT (f.log.texts(), IsEmpty());
}

TEST (AudioNodeFactory, CreatesTheClassOfTheType)
{
    FactoryFixture f;
    // Each node is destroyed at the end of its statement; the cast pointer is only compared with
    // null and must not be kept.
    EXPECT_NE (dynamic_cast<PassThru*> (f.create (nodeTypeValue<PassThru>()).get()), nullptr);
    EXPECT_NE (dynamic_cast<DualMonoSplitter*> (f.create (nodeTypeValue<DualMonoSplitter>()).get()), nullptr);
    EXPECT_NE (dynamic_cast<DualMonoMerger*> (f.create (nodeTypeValue<DualMonoMerger>()).get()), nullptr);
    EXPECT_NE (dynamic_cast<Offset*> (f.create (nodeTypeValue<Offset>()).get()), nullptr);
    // These two types are made inside a BypassMixin, so the cast names the wrapped class and not
    // just its base.
    EXPECT_NE (dynamic_cast<BypassMixin<DCBlockerBase>*> (f.create ("DCBlocker").get()), nullptr);
    EXPECT_NE (dynamic_cast<BypassMixin<SVF::MultiModeFilterBase>*> (f.create ("SVF::MultiModeFilter").get()), nullptr);
}

TEST (AudioNodeFactory, ChannelUtilityNodesReadNoProperties)
{
    FactoryFixture f;
    // The tree has neither a name nor children, so creation has to manage without them. The last
    // check shows that it adds no children of its own either.
    DataTree tree { ids::Node, { { ids::nodeType, nodeTypeValue<PassThru>() } } };
    const auto node = AudioNodeFactory::create (tree, f.resources, f.view);

    ASSERT_NE (node, nullptr);
    std::vector<juce::String> portNames;
    for (const auto* port : node->getPorts())
        portNames.push_back (port->getName().toString());
    EXPECT_THAT (portNames, ElementsAre ("audioIn", "audioOut"));
    EXPECT_EQ (tree.getNumChildren(), 0);
}

TEST (AudioNodeFactory, NodeCreationFunctionCreatesInnerNodes)
{
    FactoryFixture f;
    // This tree only fills the arguments and is never made into a node, so it needs no inner nodes
    // or exposed ports.
    const DataTree outer { ids::Node, { { ids::nodeType, "Oversampler" } } };
    const NodeCreationArguments arguments { outer, f.resources, f.view, &AudioNodeFactory::create };
    // The returned function takes just a tree and a view; the resources and the factory function
    // come from the arguments, which stay alive for the whole test.
    const auto createInner = arguments.makeNodeCreationFunction();

    const auto inner = createInner (DataTree { ids::Node, { { ids::nodeType, nodeTypeValue<Offset>() } } }, f.view);
    EXPECT_NE (dynamic_cast<Offset*> (inner.get()), nullptr);
    // The inner function reports an unknown type as the factory does, by returning null, so a
    // caller has to check the result.
    EXPECT_EQ (createInner (DataTree { ids::Node, { { ids::nodeType, "Nothing" } } }, f.view), nullptr);
}
// The sub-graph nodes build their inner graphs through the same factory: an
// inner "Offset" resolves the exposed ports, which the node then shows.
TEST (AudioNodeFactory, SubGraphNodesBuildTheirInnerGraphsWithTheFactory)
{
    for (const auto& type : { nodeTypeValue<FixedSampleRate>(), nodeTypeValue<Oversampler>() })
    {
        FactoryFixture f;
        DataTree tree { ids::Node, { { ids::objectName, "sub" }, { ids::nodeType, type } } };
        // The ports refer to the inner node by its objectName, so "shift.audioIn" is the audioIn
        // of "shift". The outer node shows them under these full names.
        for (const auto& child :
             { DataTree { ids::Node, { { ids::objectName, "shift" }, { ids::nodeType, nodeTypeValue<Offset>() } } },
               DataTree { ids::ExposeAudioInput, { { ids::port, "shift.audioIn" } } },
               DataTree { ids::ExposeAudioOutput, { { ids::port, "shift.audioOut" } } } })
            tree.addChild (child, -1, nullptr);

        const auto node = AudioNodeFactory::create (tree, f.resources, f.view);
        ASSERT_NE (node, nullptr) << type.toString();
        std::vector<juce::String> portNames;
        for (const auto* port : node->getPorts())
            portNames.push_back (port->getName().toString());
        EXPECT_THAT (portNames, ElementsAre ("shift.audioIn", "shift.audioOut")) << type.toString();
        // An empty log shows that the inner node and both port references were resolved without a
        // report.
        EXPECT_THAT (f.log.texts(), IsEmpty()) << type.toString();
    }
}
} // namespace
