/*
 * Checks the sample arithmetic of simple nodes: gain, sums, products, selection, limiting and
 * mappings. Most checks are rows of one table, run by NodeOutputs, whose expected samples are
 * computed from the same x and y that go in. What a row cannot show has its own test on a NodeRig:
 * channel layouts, and ramps that go on from one block to the next. Those tests depend on their
 * order of calls, since a setting changed between two process calls starts from the state the
 * first one left.
 */
#include "tests/nodes/events/output_table.h"
#include "tests/support/case_name.h"

#include <cmath>

namespace
{
using namespace tolvin;
using test::combine;
using test::constant;
using test::map;
using test::NodeOutputs;
using test::NodeRig;
using test::OutputCase;
using test::repeated;

constexpr double rate = 48000.0;

const auto& x = test::signalA;
const auto& y = test::signalB;

// A row gives what it shows, the node type, its settings, its inputs, the expected samples and,
// where a last true stands, that the output must count as silent and not just hold zeros. An input
// given as {} is connected but silent; one left out is not connected. DualLinearMapping with its
// centre at 0.5, 0.8 takes 0.25 to 0.25 / 0.5 * 0.8 = 0.4 and 0.75 to 0.8 + 0.5 * 0.2 = 0.9, and
// limits -2 and 3 to 0 and 1. LinearMapping from -1, 1 to 10, 6 is 8 - 2 v.
const OutputCase arithmeticCases[] {
    { "Gain at its default 0 is silent", "Gain", {}, { { "audioIn", x } }, constant (0.0f), true },
    { "Gain is a linear factor",
      "Gain",
      { { "gain", -2.0 } },
      { { "audioIn", x } },
      map (x, [] (float v) { return -2.0f * v; }) },
    { "Gain of a silent input is silent", "Gain", { { "gain", 3.0 } }, { { "audioIn", {} } }, constant (0.0f), true },
    { "Add of two silent inputs is silent",
      "Add",
      {},
      { { "audioInA", {} }, { "audioInB", {} } },
      constant (0.0f),
      true },
    { "Add with only B connected outputs B", "Add", {}, { { "audioInB", x } }, x },
    { "Add sums A and B",
      "Add",
      {},
      { { "audioInA", x }, { "audioInB", y } },
      combine (x, y, [] (float a, float b) { return a + b; }) },
    { "Add3 of three connected silent inputs writes zeros",
      "Add3",
      {},
      { { "audioInA", {} }, { "audioInB", {} }, { "audioInC", {} } },
      constant (0.0f) },
    { "Add4 without a connection is silent", "Add4", {}, {}, constant (0.0f), true },
    { "Add5 sums the connected inputs",
      "Add5",
      {},
      { { "audioInA", x }, { "audioInB", y }, { "audioInD", {} }, { "audioInE", x } },
      combine (x, y, [] (float a, float b) { return a + b + a; }) },
    { "Multiply is silent when B is",
      "Multiply",
      {},
      { { "audioInA", x }, { "audioInB", {} } },
      constant (0.0f),
      true },
    { "Multiply is silent when A is",
      "Multiply",
      {},
      { { "audioInA", {} }, { "audioInB", y } },
      constant (0.0f),
      true },
    { "Multiply gives the product",
      "Multiply",
      {},
      { { "audioInA", x }, { "audioInB", y } },
      combine (x, y, [] (float a, float b) { return a * b; }) },
    { "Select at exactly 0.5 passes B", "Select", { { "select", 0.5 } }, { { "audioInA", x }, { "audioInB", y } }, y },
    { "Select below 0.5 passes A", "Select", { { "select", 0.49 } }, { { "audioInA", x }, { "audioInB", y } }, x },
    { "Select of a silent choice is silent",
      "Select",
      { { "select", 1.0 } },
      { { "audioInA", x }, { "audioInB", {} } },
      constant (0.0f),
      true },
    { "Clamp with limits 1 and -1 acts as with -1 and 1",
      "Clamp",
      { { "limit1", 1.0 }, { "limit2", -1.0 } },
      { { "audioIn", x } },
      map (x, [] (float v) { return std::clamp (v, -1.0f, 1.0f); }) },
    { "Clamp unconnected writes zeros", "Clamp", {}, {}, constant (0.0f) },
    { "Clamp of a connected silent input writes the zero limited",
      "Clamp",
      { { "limit1", 0.25 }, { "limit2", 1.0 } },
      { { "audioIn", {} } },
      constant (0.25f) },
    { "LinearMapping with equal input ends outputs minOutput",
      "LinearMapping",
      { { "minInput", 3.0 }, { "maxInput", 3.0 }, { "minOutput", 0.7 }, { "maxOutput", 2.0 } },
      { { "audioIn", x } },
      constant (0.7f) },
    { "LinearMapping at its defaults limits to 0 and 1",
      "LinearMapping",
      {},
      { { "audioIn", x } },
      map (x, [] (float v) { return std::clamp (v, 0.0f, 1.0f); }) },
    { "LinearMapping maps onto its output range",
      "LinearMapping",
      { { "minInput", -1.0 }, { "maxInput", 1.0 }, { "minOutput", 10.0 }, { "maxOutput", 6.0 } },
      { { "audioIn", x } },
      map (x, [] (float v) { return 8.0f - 2.0f * std::clamp (v, -1.0f, 1.0f); }) },
    { "LinearMapping with input ends nearly equal stays in its output range",
      "LinearMapping",
      { { "minInput", 0.2 }, { "maxInput", 0.2 + 1.0e-12 }, { "minOutput", -16.0e6 }, { "maxOutput", 16.0e6 } },
      { { "audioIn", repeated ({ -1.0f, 1.0f }) } },
      repeated ({ -16.0e6f, 16.0e6f }) },
    { "DualLinearMapping with centre 0.5 0.8 maps along both segments",
      "DualLinearMapping",
      { { "centerOutput", 0.8 } },
      { { "audioIn", repeated ({ 0.25f, 0.75f, 0.5f, -2.0f, 3.0f }) } },
      repeated ({ 0.4f, 0.9f, 0.8f, 0.0f, 1.0f }) },
    { "DualLinearMapping with its centre on minInput outputs centerOutput",
      "DualLinearMapping",
      { { "centerInput", 0.0 }, { "centerOutput", 0.3 } },
      { { "audioIn", x } },
      constant (0.3f) },
    { "LinearLoudnessGain -20 0 at value 1",
      "LinearLoudnessGain",
      { { "dBGainAtHalf", -20.0 }, { "value", 1.0 } },
      { { "audioIn", constant (1.0f) } },
      constant (1.0f) },
    { "LinearLoudnessGain -20 0 at value 0.5",
      "LinearLoudnessGain",
      { { "dBGainAtHalf", -20.0 }, { "value", 0.5 } },
      { { "audioIn", constant (1.0f) } },
      constant (0.0994f) },
    { "LinearLoudnessGain -20 0 at value 0.25",
      "LinearLoudnessGain",
      { { "dBGainAtHalf", -20.0 }, { "value", 0.25 } },
      { { "audioIn", constant (1.0f) } },
      constant (0.0248f) },
    { "LinearLoudnessGain -20 0 at value 0",
      "LinearLoudnessGain",
      { { "dBGainAtHalf", -20.0 } },
      { { "audioIn", constant (1.0f) } },
      constant (0.0f) },
};

INSTANTIATE_TEST_SUITE_P (ArithmeticNodes, NodeOutputs, ::testing::ValuesIn (arithmeticCases), test::NameFromWhat {});

TEST (ArithmeticNodes, AMonoInputFeedsBothChannelsOfAStereoSum)
{
    NodeRig rig (eventsNodeTypes, "Add",
                 { { ids::audioInA, ChannelLayout::mono }, { ids::audioInB, ChannelLayout::stereo } }, rate);
    // B's second channel is zero, so the second output is A alone; had the mono A reached only the
    // first channel, zeros would stand there instead of x.
    const auto out = rig.process ({ { "audioInA", { x } }, { "audioInB", { y, constant (0.0f) } } }).at ("audioOut");
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0], combine (x, y, [] (float a, float b) { return a + b; }));
    EXPECT_EQ (out[1], x);
}

// At 8000 Hz the 2 ms ramp takes 16 samples.
TEST (Gain, RampsOverTwoMillisecondsAndSilenceHoldsTheRampWhereItWas)
{
    NodeRig rig (eventsNodeTypes, "Gain", ChannelLayout::mono, 8000.0);
    // A block at the default gain of 0 comes first, so that the change to 1 ramps up from 0.
    rig.process ({ constant (1.0f, 4) });
    rig.set ("gain", 1.0);
    // The first sample is already one step up, so five samples end at 5/16 with the ramp
    // unfinished.
    const auto first = rig.process ({ constant (1.0f, 5) });
    EXPECT_THAT (first[0],
                 testing::Pointwise (testing::FloatEq(), { 1 / 16.0f, 2 / 16.0f, 3 / 16.0f, 4 / 16.0f, 5 / 16.0f }));

    // An empty Signal has no samples to count, so the length of 8 is given as well. Had the ramp
    // moved on during these 8 samples, it would stand at 13/16 and the next block would begin at
    // 14/16.
    const auto silence = rig.process ({ { "audioIn", test::Signal {} } }, { 8 }, {}, 8).at ("audioOut");
    EXPECT_TRUE (rig.node->getMainOutput()->isSilent());

    // Eleven steps are left from 5/16: sample 0 is 6/16, sample 10 is 16/16, and sample 11 shows
    // that the gain stays at 1.
    const auto rest = rig.process ({ constant (1.0f, 12) });
    EXPECT_FLOAT_EQ (rest[0][0], 6 / 16.0f) << "the ramp went on where it stood";
    EXPECT_FLOAT_EQ (rest[0][10], 1.0f);
    EXPECT_FLOAT_EQ (rest[0][11], 1.0f);
}

// Each pair of the ranges, in steps of 0.5 dB, with the value ramping up and
// turning back: the curve of the Part has no finite form at a ratio of
// about -6 dB or at equal gains, where the limit curves stand in.
TEST (LinearLoudnessGain, EveryPairOfItsRangesGivesFiniteSamples)
{
    // One rig serves all pairs, so each pair also starts from the state the one before it left.
    NodeRig rig (eventsNodeTypes, "LinearLoudnessGain", ChannelLayout::mono, rate);
    const auto ones = constant (1.0f, 96);
    // Half steps cover -40 to 40 dB at half and 0 to 40 dB at full, 161 * 81 = 13041 pairs, among
    // them the equal gains and the ratios around -6 dB.
    for (int half = -80; half <= 80; ++half)
        for (int full = 0; full <= 80; ++full)
        {
            rig.set ("dBGainAtHalf", half * 0.5);
            rig.set ("dBGainAtFull", full * 0.5);
            rig.set ("value", 1.0);
            auto out = rig.process ({ ones })[0];
            // Turning back to 0.4 makes the value move downwards too; both blocks are then joined
            // and checked at once.
            rig.set ("value", 0.4);
            const auto back = rig.process ({ ones })[0];
            out.insert (out.end(), back.begin(), back.end());
            ASSERT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }))
                << half * 0.5 << " dB at half, " << full * 0.5 << " dB at full";
            // These 240 samples, 5 ms at 48 kHz, take the value back down, so that the next pair
            // ramps up from 0 again and not from 0.4. Their output is not checked.
            rig.set ("value", 0.0);
            rig.process ({ constant (1.0f, 240) });
        }
}
} // namespace
