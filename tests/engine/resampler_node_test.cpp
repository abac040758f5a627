/*
 * Checks how a resampler node shows inner ports to the outer graph and how outer cables become
 * streams into and out of the inner graph. Each test builds a small tree of inner nodes and
 * exposures, adds it to an outer graph, and then looks at ports, log messages, stream names or the
 * samples that probes heard. Tests that need streams or audio first connect the cables, then
 * prepare the graph, and only then process or inspect it. The policies used hold samples without
 * any input delay, so expected values already appear at the first sample.
 */
#include "tests/engine/resampler_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using tolvin::test::PrintTo;

using namespace tolvin;
using namespace tolvin::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Same = ScalingPolicy<1>;
using Double = ScalingPolicy<2>;
using DoubleLate = ScalingPolicy<2, 1, 1>;
using Half = ScalingPolicy<1, 2>;

// Keeps the order of getPorts(), which the tests compare as well as the names.
std::vector<std::string> portNames (const AudioProcessorNode& node)
{
    std::vector<std::string> names;
    for (const auto* port : node.getPorts())
        names.push_back (port->getName().toString().toStdString());
    return names;
}

TEST (ResamplerNode, ShowsItsExposuresAsPortsInputsBeforeOutputsAndModulationLast)
{
    ResamplerFixture fixture;
    // The exposures are mixed on purpose, with modulation first and an output between two inputs,
    // so the expected order cannot come from simply following the tree.
    auto& node = fixture.addResampler<Same> (
        "rs", { innerNode ("p", "Probe"), innerNode ("q", "Probe"), exposure (ids::ExposeModulationInput, "p.offset"),
                exposure (ids::ExposeAudioInput, "p.audioIn"), exposure (ids::ExposeAudioOutput, "p.audioOut"),
                exposure (ids::ExposeAudioInput, "q.audioIn") });

    // Registered as p.audioIn, q.audioIn, p.audioOut, p.offset: inputs stand first, in reverse.
    EXPECT_THAT (portNames (node), ElementsAre ("p.offset", "q.audioIn", "p.audioIn", "p.audioOut"));
    // The main input is the first exposed audio input, even though two other inputs stand before
    // it in the port list.
    ASSERT_NE (node.getMainInput(), nullptr);
    EXPECT_EQ (node.getMainInput()->getName().toString(), "p.audioIn");
    ASSERT_NE (node.getMainOutput(), nullptr);
    EXPECT_EQ (node.getMainOutput()->getName().toString(), "p.audioOut");

    // The port's own name holds a dot: "rs" is the node and "p.offset" the port. The lookup must
    // find the very object that the exposures hold, not just one with an equal name.
    const auto outer = fixture.graph.findPort ("rs.p.offset");
    ASSERT_TRUE (outer.has_value());
    EXPECT_EQ (outer->port, node.getExposures().getModulationInputs().front().get());
    EXPECT_THAT (fixture.log.texts(), IsEmpty());
}

// One exposure of a single inner probe "p" and the complete log it should cause; an empty log
// means the inner graph can serve it.
struct ExposureCase
{
    const char* what;
    juce::Identifier type;
    // Also the expected name of the outer port, whether or not the inner port exists.
    juce::String path;
    std::vector<std::string> log;
};

class ResamplerExposureCheck : public ::testing::TestWithParam<ExposureCase>
{
};

TEST_P (ResamplerExposureCheck, ReportsPortsTheInnerGraphCannotServeAndKeepsThem)
{
    const auto& c = GetParam();
    ResamplerFixture fixture;
    auto& node = fixture.addResampler<Same> ("rs", { innerNode ("p", "Probe"), exposure (c.type, c.path) });

    // The whole log is compared, so a second message for the same fault fails the case too.
    EXPECT_EQ (fixture.log.texts(), c.log);
    // The port stays even when the exposure was reported, so outer cables to it still find an end.
    EXPECT_THAT (portNames (node), ElementsAre (c.path.toStdString()));
}

// Three exposures that fit, three that name a port of another type, and two whose path leads
// nowhere. A missing node and a missing port share one message, and only the path in it differs.
INSTANTIATE_TEST_SUITE_P (
    Exposures, ResamplerExposureCheck,
    ::testing::Values (ExposureCase { "audio input", ids::ExposeAudioInput, "p.audioIn", {} },
                       ExposureCase { "audio output", ids::ExposeAudioOutput, "p.audioOut", {} },
                       ExposureCase { "modulation input", ids::ExposeModulationInput, "p.offset", {} },
                       ExposureCase { "audio input naming an output",
                                      ids::ExposeAudioInput,
                                      "p.audioOut",
                                      { R"(Port "p.audioOut" is type Audio Output, expected Audio Input)" } },
                       ExposureCase { "audio output naming an input",
                                      ids::ExposeAudioOutput,
                                      "p.audioIn",
                                      { R"(Port "p.audioIn" is type Audio Input, expected Audio Output)" } },
                       ExposureCase { "modulation input naming an audio input",
                                      ids::ExposeModulationInput,
                                      "p.audioIn",
                                      { R"(Port "p.audioIn" is type Audio Input, expected Modulation Input)" } },
                       ExposureCase { "missing node",
                                      ids::ExposeAudioInput,
                                      "nobody.audioIn",
                                      { "TestResampler can't expose port because it does not exist: nobody.audioIn" } },
                       ExposureCase { "missing port",
                                      ids::ExposeAudioOutput,
                                      "p.nothing",
                                      { "TestResampler can't expose port because it does not exist: p.nothing" } }),
    NameFromWhat {});

TEST (ResamplerNode, InnerCablesCannotNameTheRootNode)
{
    ResamplerFixture fixture;
    // The cable uses "audioOut_1", a name that streams receive on the root node, so it is refused
    // for naming that node and not for an unlikely port name.
    fixture.addResampler<Same> ("rs", { innerNode ("p", "Probe"), innerCable ("__RootNode.audioOut_1", "p.audioIn") });

    EXPECT_EQ (fixture.log.count ("__RootNode"), 1);
}

TEST (ResamplerNode, ExposedOutputFollowsItsInnerOutputAndOneWithoutIsMonoAndSilent)
{
    ResamplerFixture fixture;
    auto& source = fixture.add ("src");
    // Stereo at the source shows that the layout travels through the exposed input, the inner
    // probe and the exposed output, since nothing else here asks for two channels.
    source.outputLayout = ChannelLayout::stereo;
    // The probe has no port "nothing", so the second output is exposed without an inner output
    // behind it.
    auto& node = fixture.addResampler<Double> (
        "rs", { innerNode ("p", "Probe"), exposure (ids::ExposeAudioInput, "p.audioIn"),
                exposure (ids::ExposeAudioOutput, "p.audioOut"), exposure (ids::ExposeAudioOutput, "p.nothing") });
    auto& fed = fixture.add ("fed");
    auto& unfed = fixture.add ("unfed", 5.0f);
    fixture.connect ("src.audioOut", "rs.p.audioIn");
    fixture.connect ("rs.p.audioOut", "fed.audioIn");
    fixture.connect ("rs.p.nothing", "unfed.audioIn");
    // Layouts and audio are read only after this, when all cables are in place.
    ASSERT_TRUE (fixture.prepare());

    const auto& outputs = node.getExposures().getAudioOutputs();
    EXPECT_EQ (outputs[0]->getChannelLayout(), ChannelLayout::stereo);
    EXPECT_EQ (outputs[1]->getChannelLayout(), ChannelLayout::mono);

    // Two blocks, because samples left over from the first would only show up in the second.
    for (int block = 0; block < 2; ++block)
    {
        fixture.process (block * GraphFixture::blockSize);
        EXPECT_FALSE (fed.heardSilent);
        EXPECT_EQ (fed.heardChannels, 2u);
        EXPECT_TRUE (unfed.heardSilent) << "an unfed exposed output carries no stale samples";
    }
}

TEST (ResamplerNode, StreamsAreNamedByOneCounterInWiringOrder)
{
    // The exposures and cables to set up, and the names expected for the streams' ends inside:
    // root outputs for audio and modulation coming in, terminal inputs for audio going out.
    struct Case
    {
        std::vector<DataTree> exposures;
        std::vector<std::pair<const char*, const char*>> cables;
        std::vector<std::string> rootOutputs, terminalInputs;
    };
    // The first case takes 1 for the audio input, 2 for the output and 3 for the modulation, so
    // one count runs through all kinds, with modulation last. The second has two inputs, which
    // take 1 and 2 and push the output to 3. No cable leaves "rs" in either case, yet the exposed
    // output still gets its stream.
    const Case cases[] {
        { { exposure (ids::ExposeAudioInput, "p.audioIn"), exposure (ids::ExposeAudioOutput, "p.audioOut"),
            exposure (ids::ExposeModulationInput, "p.offset") },
          { { "a.audioOut", "rs.p.audioIn" }, { "b.audioOut", "rs.p.offset" } },
          { "audioOut_1", "audioOut_3" },
          { "audioIn_2" } },
        { { exposure (ids::ExposeAudioInput, "p.audioIn"), exposure (ids::ExposeAudioInput, "q.audioIn"),
            exposure (ids::ExposeAudioOutput, "p.audioOut") },
          { { "a.audioOut", "rs.p.audioIn" }, { "b.audioOut", "rs.q.audioIn" } },
          { "audioOut_1", "audioOut_2" },
          { "audioIn_3" } },
    };

    for (const auto& c : cases)
    {
        ResamplerFixture fixture;
        fixture.add ("a");
        fixture.add ("b");
        std::vector<DataTree> children { innerNode ("p", "Probe"), innerNode ("q", "Probe") };
        // The tree is put together by hand, because addResampler() takes its children as an
        // initializer list and these are known only at run time.
        children.insert (children.end(), c.exposures.begin(), c.exposures.end());
        auto tree = makeTree (ids::Node, { { ids::objectName, "rs" } });
        for (const auto& child : children)
            tree.addChild (child, -1, nullptr);
        auto node = std::make_unique<ResamplerNode<Same, testResamplerName>> (tree, fixture.createInner,
                                                                              EngineEnvironmentView {});
        // Taken while the node is still at hand. Moving the unique_ptr changes the owner but not
        // the node's address, so the reference stays good after addNode().
        const auto& graph = node->getResampledGraph();
        ASSERT_TRUE (fixture.graph.addNode (std::move (node), "rs"));
        for (const auto& [from, to] : c.cables)
            fixture.connect (from, to);
        // The streams are read after this call, once the cables above are known to the graph.
        ASSERT_TRUE (fixture.prepare());

        std::vector<std::string> rootOutputs, terminalInputs;
        // Input streams come before modulation streams, matching the order in which the cases list
        // the root outputs.
        for (const auto& stream : graph.getInputStreams())
            rootOutputs.push_back (stream->rootOutput->getName().toString().toStdString());
        for (const auto& stream : graph.getModulationStreams())
            rootOutputs.push_back (stream->rootOutput->getName().toString().toStdString());
        for (const auto& stream : graph.getOutputStreams())
            terminalInputs.push_back (stream->terminalInput->getName().toString().toStdString());
        EXPECT_EQ (rootOutputs, c.rootOutputs);
        EXPECT_EQ (terminalInputs, c.terminalInputs);

        // The names must also lead to real ports of the inner graph, on its root node for what
        // comes in and on its terminal node for what goes out.
        for (const auto& name : rootOutputs)
            EXPECT_TRUE (graph.getInnerGraph().findPort ("__RootNode." + juce::String (name)).has_value()) << name;
        for (const auto& name : terminalInputs)
            EXPECT_TRUE (graph.getInnerGraph().findPort ("__TerminalNode." + juce::String (name)).has_value()) << name;
    }
}

TEST (ResamplerNode, OneOuterOutputFeedingTwoExposedInputsIsOneStreamToBoth)
{
    ResamplerFixture fixture;
    fixture.add ("a", 1.0f);
    auto& node = fixture.addResampler<Double> ("rs", { innerNode ("p", "Probe"), innerNode ("q", "Probe"),
                                                       exposure (ids::ExposeAudioInput, "p.audioIn"),
                                                       exposure (ids::ExposeAudioInput, "q.audioIn") });
    fixture.connect ("a.audioOut", "rs.p.audioIn");
    fixture.connect ("a.audioOut", "rs.q.audioIn");
    ASSERT_TRUE (fixture.prepare());
    fixture.process();

    const auto& streams = node.getResampledGraph().getInputStreams();
    // Streams follow the outer output and not the exposed input: both cables start at "a", so
    // there is one conversion with two destinations.
    ASSERT_EQ (streams.size(), 1u);
    EXPECT_EQ (streams[0]->destinations.size(), 2u);
    // Each probe hears 1, the value "a" sends, and not 2, so the shared stream reaches each of
    // them once.
    EXPECT_EQ (fixture.innerProbes["p"]->heard[0][0], 1.0f);
    EXPECT_EQ (fixture.innerProbes["q"]->heard[0][0], 1.0f);
}

TEST (ResamplerNode, TwoOuterOutputsFeedingOneExposedInputAreTwoStreamsSummedInside)
{
    ResamplerFixture fixture;
    fixture.add ("a", 1.0f);
    fixture.add ("b", 2.0f);
    auto& node = fixture.addResampler<Double> (
        "rs", { innerNode ("p", "Probe"), exposure (ids::ExposeAudioInput, "p.audioIn") });
    fixture.connect ("a.audioOut", "rs.p.audioIn");
    fixture.connect ("b.audioOut", "rs.p.audioIn");
    ASSERT_TRUE (fixture.prepare());
    fixture.process();

    // Here the cables start at different outputs, so each has its own stream and the inner input
    // adds them: 1 + 2 = 3.
    EXPECT_EQ (node.getResampledGraph().getInputStreams().size(), 2u);
    EXPECT_EQ (fixture.innerProbes["p"]->heard[0][0], 3.0f);
    // Sample 15 is held from outer sample 15 / 2 = 7, which shows that the sum continues past the
    // start of the block.
    EXPECT_EQ (fixture.innerProbes["p"]->heard[0][15], 3.0f);
}
} // namespace
