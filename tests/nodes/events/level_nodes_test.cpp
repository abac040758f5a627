/*
 * Checks the two nodes that set a level, one that learns its gain from a measured pass and one
 * that ramps to a gain given in decibels. A learning pass has a fixed order: "measure" goes to 1,
 * the material is processed, "measure" goes to 0, and the next processed block writes the gain
 * into the "gain" parameter and applies it. The tests therefore process once more before they read
 * the parameter. The ramp tests feed in ones, so that the output is the gain itself.
 */
#include "nodes/events/events_node_types.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/case_name.h"
#include "tests/support/engine/node_rig.h"
#include "tests/support/engine/node_type_value.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using namespace tolvin;
using test::NodeRig;
using test::Signal;
using ::testing::Each;
using ::testing::FloatNear;

constexpr double rate = 48000.0;

/** 100 cycles of a full-scale 1 kHz sine: 48 samples a cycle, so its samples reach 1. */
std::vector<float> sine (std::size_t length = 4800)
{
    std::vector<float> samples (length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float> (std::sin (2.0 * std::numbers::pi * 1000.0 * static_cast<double> (i) / rate));
    return samples;
}

// Reads the parameter from the tree the node writes to, so it shows a learned gain as well as one
// that was set.
double gainValue (const NodeRig& rig)
{
    return rig.tree.getChildWithProperty (ids::objectName, "gain").getProperty (ids::value);
}

// Both channels of a stereo signal get the same samples, so the learned gain is expected to be the
// same as in mono.
Signal inLayout (const std::vector<float>& samples, ChannelLayout layout)
{
    return Signal (layout == ChannelLayout::stereo ? 2 : 1, samples);
}

// One learning pass: the target in decibels, the material measured, and the gain expected both as
// the written parameter and as the linear factor, 10^(dB / 20).
struct LearnCase
{
    std::string what;
    const char* mode;
    double target;
    std::vector<float> material;
    double learnedDecibels;
    float factorAfterwards;
};

// A full-scale sine has a peak of 0 dB and an rms of −3.0103 dB, so a target of −20 gives −20 +
// 3.0103 = −16.9897. A peak of 0.0001 is −80 dB but counts as 0.001, or −60 dB: a target of −40
// then gives 20, and a target of 0 would give 60, which is limited to 40. Silence gives no level
// to work from and leaves the gain at 0 dB.
const LearnCase learnCases[] {
    { "peak of a full scale sine to -6 dB", "peak", -6.0, sine(), -6.0, 0.50119f },
    { "rms of a full scale sine to -20 dB", "rms", -20.0, sine(), -16.9897, 0.14142f },
    { "silence learns 0 dB", "peak", -6.0, std::vector<float> (4800, 0.0f), 0.0, 1.0f },
    { "an empty rms measurement learns 0 dB", "rms", -6.0, std::vector<float> (4800, 0.0f), 0.0, 1.0f },
    { "a peak of 0.0001 counts as 0.001", "peak", -40.0, std::vector<float> (4800, 0.0001f), 20.0, 10.0f },
    { "a gain above 40 dB is written as 40", "peak", 0.0, std::vector<float> (4800, 0.0001f), 40.0, 100.0f },
};

class LearnGainPass : public ::testing::TestWithParam<LearnCase>
{
};

// A pass: "measure" 1, the material, "measure" 0; the gain is written into
// "gain" and applied, mono and stereo, in every block split alike.
TEST_P (LearnGainPass, WritesTheLearnedGainAndAppliesIt)
{
    const auto& c = GetParam();
    for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
    {
        std::vector<Signal> outputs;
        for (const auto blockLength : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 128 } })
        {
            SCOPED_TRACE (testing::Message()
                          << (layout == ChannelLayout::mono ? "mono" : "stereo") << ", blocks of " << blockLength);
            NodeRig rig (eventsNodeTypes, "LearnGain", layout, rate, { { "mode", c.mode }, { "target", c.target } });
            rig.set ("measure", 1);
            rig.process (inLayout (c.material, layout), { blockLength });
            rig.set ("measure", 0);
            const auto out = rig.process (inLayout (std::vector<float> (1024, 0.5f), layout), { blockLength });
            EXPECT_NEAR (gainValue (rig), c.learnedDecibels, 1.0e-3);
            // The first 480 samples, 10 ms, are left out, so the way the gain moves to its new
            // value isn't judged here. The tolerance grows with the factor, which runs from 0.14
            // to 100.
            EXPECT_THAT (std::vector<float> (out[0].begin() + 480, out[0].end()),
                         Each (FloatNear (0.5f * c.factorAfterwards, 1.0e-4f * c.factorAfterwards)));
            outputs.push_back (out);
        }
        // The comparison is exact and includes the samples left out above, so the move to the new
        // gain may not depend on the block length either.
        EXPECT_EQ (outputs[0], outputs[1]);
        EXPECT_EQ (outputs[0], outputs[2]);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, LearnGainPass, ::testing::ValuesIn (learnCases), test::NameFromWhat {});

// The pass runs in the default mode, in which the full-scale sine gives −6 and so is measured by
// its peak.
TEST (LearnGain, AModeChangeWhileNotMeasuringAppliesTheLastMeasurementAgain)
{
    NodeRig rig (eventsNodeTypes, "LearnGain", ChannelLayout::mono, rate, { { "target", -6.0 } });
    rig.set ("measure", 1);
    rig.process ({ sine() });
    rig.set ("measure", 0);
    rig.process ({ sine (128) });
    ASSERT_NEAR (gainValue (rig), -6.0, 1.0e-3);

    rig.set ("mode", "rms");
    rig.process ({ sine (128) });
    // The rms is 3.0103 dB below the peak, so the same pass now asks for that much more gain. It
    // must have been measured along with the peak, as no new pass is made.
    EXPECT_NEAR (gainValue (rig), -6.0 + 3.0103, 1.0e-3);

    rig.set ("target", -12.0);
    rig.process ({ sine (128) });
    EXPECT_NEAR (gainValue (rig), -6.0 + 3.0103, 1.0e-3) << "a new target waits for the next application";
}

// Nothing has been measured yet, so applying a measurement on the saved mode "rms" would overwrite
// the saved −12 with another gain.
TEST (LearnGain, ASavedGainSurvivesConstructionPrepareAndTheFirstBlock)
{
    test::ProjectResourcesFixture resources;
    DataTree tree (ids::Node, { { ids::nodeType, test::nodeTypeValue<LearnGain>() } },
                   { DataTree (ids::NumberParameter, { { ids::objectName, "gain" }, { ids::value, -12.0 } }),
                     DataTree (ids::ChoiceParameter, { { ids::objectName, "mode" }, { ids::value, "rms" } }) });
    // The node is made from a tree that already holds its parameters, as when a project is loaded,
    // and not changed through a rig afterwards.
    auto node = AudioNodeFactory::create (tree, resources.resources, EngineEnvironmentView {});
    test::TestGraph graph;
    graph.assignBuffers (*node);
    auto& source = graph.addSource (ChannelLayout::mono);
    node->getMainInput()->addSource (source);
    graph.prepare (*node, rate);

    graph.beginBlock (32);
    test::TestGraph::fill (source, 1.0f);
    node->processWithPorts ({ 32 });
    EXPECT_EQ (tree.getChild (0).getProperty (ids::value), juce::var (-12.0));
    // −12 dB is a factor of 10^(−12 / 20) = 0.25119, and with an input of ones it is the output.
    // It must hold from the first sample, without a ramp from another gain.
    EXPECT_THAT (test::TestGraph::read (*node->getMainOutput(), 0), Each (FloatNear (0.25119f, 1.0e-5f)));
}

// The write-back of the learned gain is a plain property change of the tree
// the node was made from (in an engine, the real-time copy), made in process.
TEST (LearnGain, ALearningPassMakesNoRealtimeCall)
{
    NodeRig rig (eventsNodeTypes, "LearnGain", ChannelLayout::stereo, rate, { { "target", -6.0 } });
    rig.set ("measure", 1);
    rig.process ({ sine (128) });
    rig.set ("measure", 0);

    // Counting starts after the rig is set up and "measure" is back at 0, so it covers the one
    // block that works out the gain and writes it.
    const test::ScopedRealtimeCallCounter calls;
    rig.graph.beginBlock (128);
    rig.node->processWithPorts ({ 128 });
    EXPECT_EQ (calls.getCount(), 0u) << calls.getFirstCall();
    EXPECT_NEAR (gainValue (rig), -6.0, 1.0e-3);
}

// A peak or sum that had taken in infinity would never come back to a finite value. The sine after
// it gives −6 as if it were the first material of the pass.
TEST (LearnGain, InfiniteInputStartsTheMeasurementAgain)
{
    NodeRig rig (eventsNodeTypes, "LearnGain", ChannelLayout::mono, rate, { { "target", -6.0 } });
    rig.set ("measure", 1);
    rig.process ({ std::vector<float> (128, std::numeric_limits<float>::infinity()) });
    rig.process ({ sine() });
    rig.set ("measure", 0);
    rig.process ({ sine (128) });
    EXPECT_NEAR (gainValue (rig), -6.0, 1.0e-3);
}

// Times are in seconds and gains in decibels; the ramp length is stated for the 1000 Hz at which
// the test runs.
struct DecibelRampCase
{
    std::string what;
    double attackTime, releaseTime;
    double from, to;
    std::size_t rampLength; // samples until the new gain is reached, 0 for a jump
};

class DecibelGainRamp : public ::testing::TestWithParam<DecibelRampCase>
{
};

// At 1000 Hz a time of 0.05 s is 50 samples; the ramp is linear in amplitude.
TEST_P (DecibelGainRamp, RampsRisingOverAttackAndFallingOverRelease)
{
    const auto& c = GetParam();
    constexpr double slowRate = 1000.0;
    NodeRig rig (eventsNodeTypes, "DecibelGain", ChannelLayout::mono, slowRate,
                 { { "attackTime", c.attackTime }, { "releaseTime", c.releaseTime }, { "gain", c.from } });
    const auto ones = std::vector<float> (100, 1.0f);
    // The first 100 samples are longer than the longest ramp, so the gain rests at its starting
    // value before it is changed.
    rig.process ({ ones });
    rig.set ("gain", c.to);
    // Blocks of 7 make the ramps of 20, 30 and 50 samples cross block borders, where they must go
    // on without a step.
    const auto out = rig.process ({ ones }, { 7 })[0];

    const auto start = std::pow (10.0f, static_cast<float> (c.from) / 20.0f);
    const auto end = std::pow (10.0f, static_cast<float> (c.to) / 20.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // The first sample is already one step along: from −20 to 0 dB over 50 samples it is 0.1 +
        // 0.9 / 50 = 0.118, and sample 49 is the first at the end value. A ramp length of 0 takes
        // the end value from the start.
        const auto expected =
            i + 1 >= c.rampLength
                ? end
                : start + (end - start) * static_cast<float> (i + 1) / static_cast<float> (c.rampLength);
        ASSERT_NEAR (out[i], expected, 1.0e-5f) << i;
    }
}

// In the last row −80 dB is a factor of 0.0001, ten times the tolerance, so the ramp has to end
// there and not at 0.
INSTANTIATE_TEST_SUITE_P (Table, DecibelGainRamp,
                          ::testing::Values (DecibelRampCase { "rising over attack", 0.05, 0.02, -20.0, 0.0, 50 },
                                             DecibelRampCase { "falling over release", 0.05, 0.02, 0.0, -20.0, 20 },
                                             DecibelRampCase { "both times 0 jump", 0.0, 0.0, -20.0, 0.0, 0 },
                                             DecibelRampCase { "falling to silence", 0.05, 0.03, 6.0, -80.0, 30 }),
                          test::NameFromWhat {});

TEST (DecibelGain, ASilentInputIsSilentAndTheRampGoesOnInTheNextBlock)
{
    NodeRig rig (eventsNodeTypes, "DecibelGain", ChannelLayout::mono, 1000.0,
                 { { "attackTime", 0.01 }, { "gain", -80.0 } });
    rig.process ({ std::vector<float> (4, 1.0f) });
    rig.set ("gain", 0.0);
    const auto first = rig.process ({ std::vector<float> (4, 1.0f) })[0];
    // The attack is 10 samples from 0.0001 to 1, about 0.1 a step, so the fourth sample is at 0.4.
    EXPECT_NEAR (first[3], 0.4f, 1.0e-4f);

    // The empty signal stands for a silent input and has no samples to take a length from, so the
    // 4 is passed separately.
    rig.process ({ { "audioIn", Signal {} } }, { 4 }, {}, 4);
    EXPECT_TRUE (rig.node->getMainOutput()->isSilent());

    const auto rest = rig.process ({ std::vector<float> (8, 1.0f) })[0];
    // The ramp stood still during the silent block; had it run on, this sample would be at 0.9.
    // Six more steps from 0.4 bring it to 1 at index 5.
    EXPECT_NEAR (rest[0], 0.5f, 1.0e-4f) << "the ramp went on where it stood";
    EXPECT_FLOAT_EQ (rest[5], 1.0f);
}
} // namespace
