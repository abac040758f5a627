/*
 * Checks how node type names become hashes and how the factory turns a tree's node type into a
 * node object. The hash tests fix the arithmetic and show that the listed types do not collide.
 * The factory tests build small trees, pass them to the factory with resources and an environment
 * view, and look at the class of the result and at what was logged to the Lua logger.
 */
#include "engine/audio_node_factory.h"
#include "engine/channel_utility_nodes.h"
#include "foundation/logging.h"
#include "nodes/events/arithmetic_nodes.h"
#include "tests/support/log_capture.h"
#include "tests/support/project_resources_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every node type the factory is to know by name, whichever subsystem brings it.
constexpr std::string_view namedNodeTypes[] = {
    "FixedSampleRate", "Oversampler", "DualMonoSplitter", "DualMonoMerger", "PassThru",
    "EventScript", "FrequencyStream", "VolumeStream", "FrequencyOffsetStream", "GlideOffset", "NoteGenerator",
    "PropertyStream", "EventMonitor", "Offset", "Gain", "LinearMapping", "DualLinearMapping", "LinearLoudnessGain",
    "Add", "Add3", "Add4", "Add5", "Multiply", "EqualPowerBlend", "LinearBlend", "Select", "MidSideEncoder",
    "MidSideDecoder", "LearnGain", "DecibelGain", "Clamp", "LFO", "Envelope", "Duration", "ExponentialEnvelope",
    "ExponentialEnvelopeAmp", "Polyphony", "KeyboardPolyphony", "SineOscillator", "BasicOscillator", "NoiseGenerator",
    "WhiteNoiseGenerator", "PinkNoiseGenerator", "GaussianWhiteNoiseGenerator", "MultiPointCurve",
    "StereoWidener", "PolynomialWaveshaper", "SineWavefolder", "Clipper", "AsymmetricTanhWaveshaper",
    "Sampler",
    "Convolution", "FeedforwardCompressor", "FeedbackCompressor", "UpwardCompressor", "DynamicPeakingEqualizer",
    "DynamicShelvingFilter", "GainRider", "EnvelopeFollower", "Expander", "SpectralTransientShaper", "BrickwallLimiter",
    "TransientShaper", "Maximizer",
    "StereoPanner", "LatencyTester", "Distortion", "ChorusFlanger", "PitchShifter", "Freeverb", "MatrixReverb",
    "BarberPolePhaser", "BitReducer", "SampleRateReducer", "Bitcrusher", "ParametricEnhancer",
    "SubharmonicSynthesizer", "StereoDelay", "StereoDelayLine", "BBDDelay", "BBDDelayLine", "StereoBBDDelayLine",
    "DelayLine", "IntegerDelayLine", "QuenbyCrossover", "DorrinL3Filter", "FixedSampleRateProcessorTester",
    "NeuralModeler",
    "Crossover2", "Crossover3", "Crossover4", "Crossover5", "LoudnessMeter", "SilenceDetector", "CircuitBentFilter",
    "LadderFilter", "ParametricEqualizer", "ButterworthFilter", "DCBlocker", "SVF::MultiModeFilter",
    "SVF::PeakingEqualizer", "SVF::ShelvingFilter", "SVF::ResonantLowPassFilter", "SVF::ResonantHighPassFilter",
    "BasicMeter", "GainMeter", "MultibandMeter",
};

// The three experimental envelope-curve processors, known only by their hashes.
constexpr std::uint64_t hashOnlyNodeTypes[] = { 0x52224F996D865C33, 0xDFCA312425B1978A, 0x2CC14E262B3EBA94 };

// Each step multiplies the hash so far by 101 and adds the next byte, ending with the zero byte.
// "Add" goes 65, 6665, 673265 and finally 67999765, which is 0x40D9815. The empty name has only
// the zero byte and stays 0.
TEST (NodeTypeHash, MultipliesBy101OverSignedBytesAndTheTerminatingZero)
{
    EXPECT_EQ (getNodeTypeHash ("Add"), 0x40D9815u);
    EXPECT_EQ (getNodeTypeHash (""), 0u);
    EXPECT_NE (getNodeTypeHash ("add"), getNodeTypeHash ("Add"));

    // "é" is the bytes 0xC3 0xA9, which count as -61 and -87.
    const auto minus = [] (std::uint64_t n) { return std::uint64_t {} - n; };
    // Negative bytes wrap around in unsigned 64-bit arithmetic, which the lambda reproduces. Read
    // as unsigned, the bytes would count as 195 and 169 and give a different hash, so the result
    // must not depend on whether char is signed on the platform. The last factor of 101 comes from
    // the terminating zero.
    EXPECT_EQ (getNodeTypeHash ("\xC3\xA9"), (minus (61) * 101 + minus (87)) * 101);
}

// The set starts with the types known only by hash, so a name that collides with one of those is
// caught as well as two names that collide with each other.
TEST (NodeTypeHash, AllHundredAndTenNodeTypesAreDistinct)
{
    std::set<std::uint64_t> hashes (std::begin (hashOnlyNodeTypes), std::end (hashOnlyNodeTypes));
    for (const auto name : namedNodeTypes)
        hashes.insert (getNodeTypeHash (name));

    // The first check counts table entries and the second counts distinct hashes. A duplicated or
    // colliding name leaves the first at 110 and lowers the second. Adding a type to either table
    // means raising both numbers.
    EXPECT_EQ (std::size (namedNodeTypes) + std::size (hashOnlyNodeTypes), 110u);
    EXPECT_EQ (hashes.size(), 110u);
}

/** Creates nodes from trees with the factory, capturing the "lua" log. */
struct FactoryFixture
{
    std::unique_ptr<AudioProcessorNode> create (const juce::var& nodeType)
    {
        DataTree tree { ids::Node, { { ids::objectName, "n" } } };
        // A void value leaves the property out altogether, which differs from setting it to an
        // empty string. The tests need both forms.
        if (! nodeType.isVoid())
            tree.setProperty (ids::nodeType, nodeType, nullptr);
        return AudioNodeFactory::create (tree, resources, view);
    }

    // The reference below is bound to a member of this object, so this one has to be declared
    // first.
    test::ProjectResourcesFixture resourcesFixture;
    ProjectResources& resources = resourcesFixture.resources;
    EngineEnvironmentView view;
    test::LogCapture log { getLuaLogger() };
};

// An absent type and an empty one are treated alike: no node, and one message for each call. The
// level is checked on the first message.
TEST (AudioNodeFactory, MissingOrEmptyTypeIsReported)
{
    FactoryFixture f;
    EXPECT_EQ (f.create ({}), nullptr);
    EXPECT_EQ (f.create (""), nullptr);
    EXPECT_THAT (f.log.texts(), ElementsAre ("In NODE: nodeType not defined", "In NODE: nodeType not defined"));
    EXPECT_EQ (f.log.lines().front().level, spdlog::level::err);
}

TEST (AudioNodeFactory, UnknownTypeGivesNothingAndLeavesTheReportToTheCaller)
{
    FactoryFixture f;
    // The values miss a known type by letter case, by the left-out "SVF::" prefix, by being a
    // number instead of a name and by a trailing space. Names are therefore matched exactly,
    // without trimming or folding case.
    for (const juce::var& unknown : { juce::var ("add"), juce::var ("offset"), juce::var ("MultiModeFilter"),
                                     juce::var (3), juce::var ("Offset ") })
        EXPECT_EQ (f.create (unknown), nullptr) << unknown.toString();

    // Unlike a missing type, an unknown one is not logged here. A caller that gets null for a
    // non-empty type has to report it itself.
    EXPECT_THAT (f.log.texts(), IsEmpty());
}

TEST (AudioNodeFactory, CreatesTheClassOfTheType)
{
    FactoryFixture f;
    // The temporary that owns the node lives until the end of the statement, so the raw pointer is
    // still valid when compared. A failed creation fails the check too, since casting null gives
    // null.
    EXPECT_NE (dynamic_cast<PassThru*> (f.create ("PassThru").get()), nullptr);
    EXPECT_NE (dynamic_cast<DualMonoSplitter*> (f.create ("DualMonoSplitter").get()), nullptr);
    EXPECT_NE (dynamic_cast<DualMonoMerger*> (f.create ("DualMonoMerger").get()), nullptr);
    EXPECT_NE (dynamic_cast<Offset*> (f.create ("Offset").get()), nullptr);
}

TEST (AudioNodeFactory, ChannelUtilityNodesReadNoProperties)
{
    FactoryFixture f;
    // Built here rather than through the fixture's create, which keeps its tree to itself, because
    // the tree is inspected after creation. It holds nothing but the type, and the node must still
    // be complete and add no children to it.
    DataTree tree { ids::Node, { { ids::nodeType, "PassThru" } } };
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
    const DataTree outer { ids::Node, { { ids::nodeType, "Oversampler" } } };
    const NodeCreationArguments arguments { outer, f.resources, f.view };
    // The returned function takes only a tree and a view, so the resources come from the arguments
    // it was made from. A node that contains others can create them this way without calling the
    // factory directly.
    const auto createInner = arguments.makeNodeCreationFunction();

    // The class follows the tree passed in, not the outer tree's "Oversampler". An unknown inner
    // type gives null, just as a direct call to the factory does, so the containing node has to be
    // ready for that.
    const auto inner = createInner (DataTree { ids::Node, { { ids::nodeType, "Offset" } } }, f.view);
    EXPECT_NE (dynamic_cast<Offset*> (inner.get()), nullptr);
    EXPECT_EQ (createInner (DataTree { ids::Node, { { ids::nodeType, "Nothing" } } }, f.view), nullptr);
}
} // namespace
