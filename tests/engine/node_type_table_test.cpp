/*
 * Checks how node types are identified by hash and how a table entry builds a node. Small probe
 * classes, one per constructor form, note the addresses they were constructed from. The fixture
 * owns the tree, resources and environment, creates a node through an entry and hands the notes
 * back, so a test can compare them with its own members. Comparing addresses rather than contents
 * proves that the very same objects arrived. The hash tests stand apart and need no node.
 */
#include "engine/bypass_mixin.h"
#include "engine/engine_environment.h"
#include "engine/node_type_table.h"
#include "tests/support/project_resources_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace tolvin;

// Every node type the factory is to know by name, whichever subsystem brings it.
constexpr std::string_view namedNodeTypes[] = {
    "FixedSampleRate",
    "Oversampler",
    "DualMonoSplitter",
    "DualMonoMerger",
    "PassThru",
    "EventScript",
    "FrequencyStream",
    "VolumeStream",
    "FrequencyOffsetStream",
    "GlideOffset",
    "NoteGenerator",
    "PropertyStream",
    "EventMonitor",
    "Offset",
    "Gain",
    "LinearMapping",
    "DualLinearMapping",
    "LinearLoudnessGain",
    "Add",
    "Add3",
    "Add4",
    "Add5",
    "Multiply",
    "EqualPowerBlend",
    "LinearBlend",
    "Select",
    "MidSideEncoder",
    "MidSideDecoder",
    "LearnGain",
    "DecibelGain",
    "Clamp",
    "LFO",
    "Envelope",
    "Duration",
    "ExponentialEnvelope",
    "ExponentialEnvelopeAmp",
    "Polyphony",
    "KeyboardPolyphony",
    "SineOscillator",
    "BasicOscillator",
    "NoiseGenerator",
    "WhiteNoiseGenerator",
    "PinkNoiseGenerator",
    "GaussianWhiteNoiseGenerator",
    "MultiPointCurve",
    "StereoWidener",
    "PolynomialWaveshaper",
    "SineWavefolder",
    "Clipper",
    "AsymmetricTanhWaveshaper",
    "Sampler",
    "Convolution",
    "FeedforwardCompressor",
    "FeedbackCompressor",
    "UpwardCompressor",
    "DynamicPeakingEqualizer",
    "DynamicShelvingFilter",
    "GainRider",
    "EnvelopeFollower",
    "Expander",
    "SpectralTransientShaper",
    "BrickwallLimiter",
    "TransientShaper",
    "Maximizer",
    "StereoPanner",
    "LatencyTester",
    "Distortion",
    "ChorusFlanger",
    "PitchShifter",
    "Freeverb",
    "MatrixReverb",
    "BarberPolePhaser",
    "BitReducer",
    "SampleRateReducer",
    "Bitcrusher",
    "ParametricEnhancer",
    "SubharmonicSynthesizer",
    "StereoDelay",
    "StereoDelayLine",
    "BBDDelay",
    "BBDDelayLine",
    "StereoBBDDelayLine",
    "DelayLine",
    "IntegerDelayLine",
    "QuenbyCrossover",
    "DorrinL3Filter",
    "FixedSampleRateProcessorTester",
    "NeuralModeler",
    "Crossover2",
    "Crossover3",
    "Crossover4",
    "Crossover5",
    "LoudnessMeter",
    "SilenceDetector",
    "CircuitBentFilter",
    "LadderFilter",
    "ParametricEqualizer",
    "ButterworthFilter",
    "DCBlocker",
    "SVF::MultiModeFilter",
    "SVF::PeakingEqualizer",
    "SVF::ShelvingFilter",
    "SVF::ResonantLowPassFilter",
    "SVF::ResonantHighPassFilter",
    "BasicMeter",
    "GainMeter",
    "MultibandMeter",
};

// The three experimental envelope-curve processors, known only by their hashes.
constexpr std::uint64_t hashOnlyNodeTypes[] = { 0x52224F996D865C33, 0xDFCA312425B1978A, 0x2CC14E262B3EBA94 };

TEST (NodeTypeHash, MultipliesBy101OverSignedBytesAndTheTerminatingZero)
{
    // Each step multiplies the running hash by 101 and adds the next byte. "Add" is 65, 100, 100
    // and the closing zero: 65, then 6665, then 673265, then 67999765, which is 0x40D9815.
    EXPECT_EQ (getNodeTypeHash ("Add"), 0x40D9815u);
    // The terminating zero is the one byte hashed here, and 0 * 101 + 0 stays 0.
    EXPECT_EQ (getNodeTypeHash (""), 0u);
    EXPECT_NE (getNodeTypeHash ("add"), getNodeTypeHash ("Add"));

    // "é" is the bytes 0xC3 0xA9, which count as -61 and -87.
    const auto minus = [] (std::uint64_t n) { return std::uint64_t {} - n; };
    // The last factor of 101 is the step for the terminating zero. Negative bytes wrap modulo
    // 2^64, so a hash that read them as 195 and 169 would give another result.
    EXPECT_EQ (getNodeTypeHash ("\xC3\xA9"), (minus (61) * 101 + minus (87)) * 101);
}

TEST (NodeTypeHash, AllHundredAndTenNodeTypesAreDistinct)
{
    // A set drops repeats, so two types with the same hash, or one name listed twice, would leave
    // it smaller than the two lists together.
    std::set<std::uint64_t> hashes (std::begin (hashOnlyNodeTypes), std::end (hashOnlyNodeTypes));
    for (const auto name : namedNodeTypes)
        hashes.insert (getNodeTypeHash (name));

    // Checks the length of the lists themselves, 107 names and 3 bare hashes. Without it, a
    // collision and an extra name could cancel out in the set's size. Adding a node type means
    // changing both counts.
    EXPECT_EQ (std::size (namedNodeTypes) + std::size (hashOnlyNodeTypes), 110u);
    EXPECT_EQ (hashes.size(), 110u);
}

/** What a node was constructed from, for the creator forms. */
struct Constructed
{
    // The pointers do not own what they point to. They stay valid in these tests because the
    // fixture outlives the node, and null means that the constructor was not given that object.
    const DataTree* tree = nullptr;
    ProjectResources* resources = nullptr;
    EngineEnvironment* environment = nullptr;
    // Tells whether the creation function that arrived could be called, since there is no address
    // to compare for it.
    bool withCreationFunction = false;
};

class FromTree : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "FromTree";
    // Keeps the address of the tree it was handed, so a creator that passed on a copy would fail
    // the comparison with the fixture's tree.
    explicit FromTree (const DataTree& tree) { from.tree = &tree; }
    Constructed from;
};

class FromArguments : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "FromArguments";
    // This class can be built from the arguments or from a tree alone, so it also settles which
    // form wins. Had the tree form been used, resources and environment would be null and the test
    // would fail.
    explicit FromArguments (const NodeCreationArguments& arguments)
    {
        // The fourth field is left out and so keeps its default of false.
        from = { &arguments.tree, &arguments.resources, arguments.view.environment };
    }
    /** Never chosen: the arguments come first. */
    explicit FromArguments (const DataTree& tree) { from.tree = &tree; }

    // What BypassMixin asks of its class.
    void processBlock (const BlockContext&) {}

    Constructed from;
};

class WithInnerGraph : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "WithInnerGraph";
    WithInnerGraph (const DataTree& tree, const NodeCreationFunction& createNode, const EngineEnvironmentView& view)
    {
        // This constructor form receives no resources, hence the null in second place.
        from = { &tree, nullptr, view.environment, static_cast<bool> (createNode) };
    }
    Constructed from;
};

class FromNothing : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "FromNothing";
    // No constructor writes to this, so its tree stays null, which is what the test looks for.
    Constructed from;
};

/** Creates a node of the entry with a tree, resources and an environment of its own. */
struct CreatorFixture
{
    // Node is the class the entry is expected to build. A wrong class or a null node fails the
    // expectation and gives back empty notes, so the caller's own checks go on without
    // dereferencing null.
    template <typename Node>
    Constructed create (const NodeType& entry)
    {
        const auto node = entry.create ({ tree, resources.resources, { &environment, nullptr }, &createNothing });
        // The entry returns the base class, so the cast both checks the real type and gives access
        // to its notes. They are returned by value because the node is destroyed when this
        // function ends.
        auto* made = dynamic_cast<Node*> (node.get());
        EXPECT_NE (made, nullptr) << entry.name;
        return made != nullptr ? made->from : Constructed {};
    }

    // Stands in for the creation function. The probe classes test it for being callable and do not
    // call it, so a null result is enough.
    static std::unique_ptr<AudioProcessorNode> createNothing (const DataTree&, ProjectResources&,
                                                              const EngineEnvironmentView&)
    {
        return nullptr;
    }

    // The tests compare the addresses of these members with what the node noted, so nodes have to
    // be created from them directly and not from copies.
    DataTree tree { ids::Node };
    test::ProjectResourcesFixture resources;
    EngineEnvironment environment { 4096 };
};

// Each class gets what its constructor takes, and none needs a static create.
TEST (NodeTypeTable, CreatesEachClassFromWhatItsConstructorTakes)
{
    CreatorFixture f;
    const auto fromTree = f.create<FromTree> (makeNodeType<FromTree>());
    EXPECT_EQ (fromTree.tree, &f.tree);

    const auto fromArguments = f.create<FromArguments> (makeNodeType<FromArguments>());
    EXPECT_EQ (fromArguments.tree, &f.tree);
    EXPECT_EQ (fromArguments.resources, &f.resources.resources);
    EXPECT_EQ (fromArguments.environment, &f.environment);

    const auto withInnerGraph = f.create<WithInnerGraph> (makeNodeType<WithInnerGraph>());
    EXPECT_EQ (withInnerGraph.tree, &f.tree);
    EXPECT_EQ (withInnerGraph.environment, &f.environment);
    EXPECT_TRUE (withInnerGraph.withCreationFunction);

    EXPECT_EQ (f.create<FromNothing> (makeNodeType<FromNothing>()).tree, nullptr);
}

// A processing class that takes the arguments keeps them under the bypass.
TEST (NodeTypeTable, TheBypassHandsTheArgumentsToItsClass)
{
    CreatorFixture f;
    // The cast inside create is to the bypass class, and the notes are then read through it from
    // the processing class below.
    const auto from = f.create<BypassMixin<FromArguments>> (makeNodeType<BypassMixin<FromArguments>>());
    EXPECT_EQ (from.resources, &f.resources.resources);
    EXPECT_EQ (from.environment, &f.environment);
    // The fixture's tree starts without children, so finding this one shows that creating the node
    // added it to the same tree.
    EXPECT_TRUE (f.tree.getChildWithProperty (ids::objectName, "bypass").isValid());
}

TEST (NodeTypeTable, AnEntryMayCarryAHashOtherThanItsNames)
{
    // Being constexpr, the entry has to be buildable at compile time, as a constant table needs.
    constexpr auto entry = makeNodeType<FromTree> (0xDFCA312425B1978A);
    EXPECT_EQ (entry.hash, 0xDFCA312425B1978Au);
    EXPECT_EQ (entry.name, "FromTree");
    // Both entries hold the same function, so giving a hash changes how the type is found and not
    // how it is built.
    EXPECT_EQ (entry.create, makeNodeType<FromTree>().create);
}
} // namespace
