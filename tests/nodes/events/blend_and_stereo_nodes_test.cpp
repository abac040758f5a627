/*
 * Checks the two blend nodes and the mid/side and width nodes by comparing their output with mixes
 * worked out from the inputs. Settled blends are rows of a table, and settled widths are
 * parameters of one test. The ramp tests follow a fixed order: process a block so that the node
 * settles, change the setting, then compare single samples of the next output with the expected
 * step. Where an expected value is exactly the input or a single product, the comparison is exact;
 * sums get a small tolerance.
 */
#include "nodes/events/blend_nodes.h"
#include "nodes/events/stereo_nodes.h"
#include "tests/nodes/events/output_table.h"
#include "tests/support/case_name.h"

#include <cmath>

namespace
{
using namespace tolvin;
using test::constant;
using test::NodeOutputs;
using test::NodeRig;
using test::OutputCase;
using test::repeated;
using test::Signal;
using ::testing::Each;
using ::testing::FloatNear;
using ::testing::Pointwise;

constexpr double rate = 48000.0;
constexpr float pAtHalf = 0.7039577f;

const auto& x = test::signalA;
const auto& y = test::signalB;

// The expected block for fixed gains on x and y. A linear blend of 0.25 is mix (0.75, 0.25).
std::vector<float> mix (float gainA, float gainB)
{
    return test::combine (x, y, [&] (float a, float b) { return gainA * a + gainB * b; });
}

// At a blend of 0 or 1 one input has no share, so the other alone decides whether the output is
// silent: on 0 a silent A gives silence though B carries a signal. The blend is set when the rig
// is made, so these rows see no crossfade.
const OutputCase blendCases[] {
    { "EqualPowerBlend at 0.5 scales both inputs by p of 0.5",
      "EqualPowerBlend",
      {},
      { { "audioInA", x }, { "audioInB", y } },
      mix (pAtHalf, pAtHalf) },
    { "LinearBlend at 0.25 takes three quarters of A",
      "LinearBlend",
      { { "blend", 0.25 } },
      { { "audioInA", x }, { "audioInB", y } },
      mix (0.75f, 0.25f) },
    { "EqualPowerBlend settled on 0 with A silent is silent",
      "EqualPowerBlend",
      { { "blend", 0.0 } },
      { { "audioInA", {} }, { "audioInB", y } },
      constant (0.0f),
      true },
    { "LinearBlend settled on 1 with B silent is silent",
      "LinearBlend",
      { { "blend", 1.0 } },
      { { "audioInA", x }, { "audioInB", {} } },
      constant (0.0f),
      true },
    { "EqualPowerBlend on 0 passes A",
      "EqualPowerBlend",
      { { "blend", 0.0 } },
      { { "audioInA", x }, { "audioInB", {} } },
      x },
    { "LinearBlend on 1 passes B with A unconnected", "LinearBlend", { { "blend", 1.0 } }, { { "audioInB", y } }, y },
};

INSTANTIATE_TEST_SUITE_P (BlendNodes, NodeOutputs, ::testing::ValuesIn (blendCases), test::NameFromWhat {});

TEST (EqualPowerBlend, ItsLawKeepsThePowerWithinHalfADecibel)
{
    // The gain must be exactly 0 here, so that an input faded out leaves nothing behind.
    EXPECT_EQ (equalPowerGain (0.0f), 0.0f);
    EXPECT_NEAR (equalPowerGain (1.0f), 1.0f, 1.0e-7f);
    EXPECT_NEAR (equalPowerGain (0.5f), 0.70396f, 1.0e-5f);
    for (int i = 0; i <= 1000; ++i)
    {
        const auto t = static_cast<float> (i) / 1000.0f;
        // The gains of the two inputs at one blend position are p (t) and p (1 - t). The lower
        // bound of 0.9911 is about -0.04 dB, much tighter than the half decibel in the name, and
        // is nearly reached at t = 0.5.
        const auto power = std::pow (equalPowerGain (t), 2.0f) + std::pow (equalPowerGain (1.0f - t), 2.0f);
        EXPECT_GE (power, 0.9911f) << t;
        EXPECT_LE (power, 1.0f + 1.0e-6f) << t;
    }
}

// 5 ms at 48 kHz: 240 samples from A to B, the last of them B alone.
TEST (BlendNodes, AChangeFromAToBCrossfadesOverFiveMilliseconds)
{
    for (const auto* type : { "LinearBlend", "EqualPowerBlend" })
    {
        SCOPED_TRACE (type);
        NodeRig rig (eventsNodeTypes, type,
                     { { ids::audioInA, ChannelLayout::mono }, { ids::audioInB, ChannelLayout::mono } }, rate,
                     { { "blend", 0.0 } });
        // Two different constants make the position in the crossfade readable from the output:
        // halfway, the linear blend gives 1.5.
        const std::map<juce::String, Signal> inputs { { "audioInA", { constant (1.0f, 300) } },
                                                      { "audioInB", { constant (2.0f, 300) } } };
        // Settles the node on A, so that the change below starts a crossfade.
        rig.process (inputs);
        rig.set ("blend", 1.0);
        // Blocks of 128 put a block boundary inside the 240 samples, so the crossfade has to carry
        // on across it.
        const auto out = rig.process (inputs, { 128 }).at ("audioOut")[0];
        // Sample i is step i + 1 of 240: sample 0 is at 1/240, sample 119 at one half and sample
        // 238 at 239/240.
        const auto t = [] (int i) { return static_cast<float> (i + 1) / 240.0f; };
        const auto expected = [&] (int i)
        {
            // A at 1 and B at 2 give (1 - t) + 2 t = 1 + t for the linear blend. The string_view
            // compares the text, where == on two const char* would compare addresses.
            return std::string_view (type) == "LinearBlend"
                       ? 1.0f + t (i)
                       : equalPowerGain (1.0f - t (i)) + 2.0f * equalPowerGain (t (i));
        };
        for (const int i : { 0, 1, 119, 238 })
            EXPECT_NEAR (out[static_cast<std::size_t> (i)], expected (i), 1.0e-5f) << i;
        // For the linear blend the last step is 2 - 1.99583, about 0.0042, well over this limit; a
        // crossfade that ended one sample early would give 0.
        EXPECT_GT (std::abs (out[238] - out[239]), 1.0e-4f) << "still crossfading one sample before the end";
        EXPECT_NEAR (out[239], 2.0f, 1.0e-6f);
        EXPECT_THAT (std::vector<float> (out.begin() + 239, out.end()), Each (FloatNear (2.0f, 1.0e-6f)));
    }
}

TEST (BlendNodes, AMonoAWithAStereoBGivesAStereoOutputOfTheMonoAOnBoth)
{
    NodeRig rig (eventsNodeTypes, "LinearBlend",
                 { { ids::audioInA, ChannelLayout::mono }, { ids::audioInB, ChannelLayout::stereo } }, rate,
                 { { "blend", 0.25 } });
    // B's second channel is x as well, so the second output is 0.75 x + 0.25 x = x only if the
    // mono A is mixed into it too.
    const auto out = rig.process ({ { "audioInA", { x } }, { "audioInB", { y, x } } }).at ("audioOut");
    ASSERT_EQ (out.size(), 2u);
    EXPECT_THAT (out[0], Pointwise (FloatNear (1.0e-6f), mix (0.75f, 0.25f)));
    EXPECT_THAT (out[1], Pointwise (FloatNear (1.0e-6f), x));
}

TEST (MidSideEncoder, AMonoInputGoesToMidUnscaledWithSideZeros)
{
    NodeRig rig (eventsNodeTypes, "MidSideEncoder", ChannelLayout::mono, rate);
    const auto outputs = rig.process ({ { "audioIn", { x } } }, { 7 });
    EXPECT_EQ (outputs.at ("midOut")[0], x);
    EXPECT_THAT (outputs.at ("sideOut")[0], Each (0.0f));
    // Output 1 is the side: it holds zeros but must not be flagged as silent, unlike the silent
    // rows of the blend table.
    EXPECT_FALSE (rig.getOutputs()[1]->isSilent()) << "the zeros are written";
}

TEST (MidSideEncoder, EqualChannelsGiveNoSideAndMidRootTwoTimesLeft)
{
    NodeRig rig (eventsNodeTypes, "MidSideEncoder", ChannelLayout::stereo, rate);
    const auto outputs = rig.process ({ { "audioIn", { x, x } } });
    std::vector<float> scaled;
    for (const auto v : x)
        scaled.push_back (std::sqrt (2.0f) * v);
    // Two equal channels add up to 2 x, and scaled by 1 / sqrt (2) that is sqrt (2) x, about
    // 1.4142 x. A mono input, in the test above, passes without this factor.
    EXPECT_THAT (outputs.at ("midOut")[0], Pointwise (FloatNear (1.0e-5f), scaled));
    EXPECT_THAT (outputs.at ("sideOut")[0], Each (0.0f));
}

TEST (MidSideNodes, EncodingThenDecodingGivesTheSignalBack)
{
    const auto stereo = test::noise (2, 500, 3);
    NodeRig encoder (eventsNodeTypes, "MidSideEncoder", ChannelLayout::stereo, rate);
    // The decoder below takes the block lengths in the opposite order, so the result must not
    // depend on how either node's input is split.
    const auto encoded = encoder.process ({ { "audioIn", stereo } }, { 1, 7, 128 });

    NodeRig decoder (eventsNodeTypes, "MidSideDecoder",
                     { { ids::midIn, ChannelLayout::mono }, { ids::sideIn, ChannelLayout::mono } }, rate);
    const auto decoded =
        decoder.process ({ { "midIn", encoded.at ("midOut") }, { "sideIn", encoded.at ("sideOut") } }, { 128, 7, 1 })
            .at ("audioOut");
    ASSERT_EQ (decoded.size(), 2u);
    EXPECT_THAT (decoded[0], Pointwise (FloatNear (1.0e-6f), stereo[0]));
    EXPECT_THAT (decoded[1], Pointwise (FloatNear (1.0e-6f), stereo[1]));
}

TEST (MidSideDecoder, MidAloneGivesItScaledOnBothChannels)
{
    NodeRig decoder (eventsNodeTypes, "MidSideDecoder", { { ids::midIn, ChannelLayout::stereo } }, rate);
    // The port is stereo and y goes into its second channel, so any use of that channel would show
    // in the exact comparison below.
    const auto out = decoder.process ({ { "midIn", { x, y } } }).at ("audioOut");
    std::vector<float> scaled;
    for (const auto v : x)
        scaled.push_back (v * 0.70710677f);
    EXPECT_EQ (out[0], scaled) << "only channel 0 of the mid is read";
    EXPECT_EQ (out[1], scaled);
}

// One width and the mix it must give. The gains follow from the width w as 0.5 + w for a channel's
// own side and 0.5 - w for the other: 0.25 gives 0.75 and 0.25, and 1 gives 1.5 and -0.5. Their
// sum is 1 at any width, so what both channels share keeps its level.
struct WidthCase
{
    std::string what;
    double width;
    float leftOfLeft, leftOfRight; // the left output as a mix of the inputs; the right mirrors it
};

class StereoWidener : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (StereoWidener, MixesTheSideByItsWidth)
{
    const auto& c = GetParam();
    for (const auto blockLength : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 128 } })
    {
        // A new rig for each block length has its width from the start, so no ramp enters the
        // comparison.
        NodeRig rig (eventsNodeTypes, "StereoWidener", ChannelLayout::stereo, rate, { { "width", c.width } });
        const auto out = rig.process (Signal { x, y }, { blockLength });
        std::vector<float> left, right;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            left.push_back (c.leftOfLeft * x[i] + c.leftOfRight * y[i]);
            right.push_back (c.leftOfRight * x[i] + c.leftOfLeft * y[i]);
        }
        EXPECT_THAT (out[0], Pointwise (FloatNear (1.0e-5f), left)) << blockLength;
        EXPECT_THAT (out[1], Pointwise (FloatNear (1.0e-5f), right)) << blockLength;
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, StereoWidener,
                          ::testing::Values (WidthCase { "width 0 is the mono mix", 0.0, 0.5f, 0.5f },
                                             WidthCase { "width 0.5 is the input", 0.5, 1.0f, 0.0f },
                                             WidthCase { "width 1 doubles the side", 1.0, 1.5f, -0.5f },
                                             WidthCase { "width 0.25 halves the side", 0.25, 0.75f, 0.25f }),
                          test::NameFromWhat {});

// A mono input has no side for the width to scale, so both outputs must equal it exactly, and the
// output is stereo even in bypass.
TEST (StereoWidener, AMonoInputGoesToBothChannelsAtAnyWidthAndWhileBypassed)
{
    for (const auto& settings : std::vector<std::vector<test::Setting>> {
             { { "width", 0.0 } }, { { "width", 1.0 } }, { { "width", 0.3 }, { "bypass", 1.0 } } })
    {
        NodeRig rig (eventsNodeTypes, "StereoWidener", ChannelLayout::mono, rate, settings);
        const auto out = rig.process ({ x });
        ASSERT_EQ (out.size(), 2u);
        EXPECT_EQ (out[0], x);
        EXPECT_EQ (out[1], x);
    }
}

// Leaving the bypass restarts the factor at the current width, without a ramp.
TEST (StereoWidener, AWidthChangedWhileBypassedTakesEffectAtOnceAfterIt)
{
    NodeRig rig (eventsNodeTypes, "StereoWidener", ChannelLayout::stereo, rate, { { "bypass", 1.0 } });
    rig.process (Signal { x, y });
    rig.set ("width", 0.0);
    // One more bypassed block passes after the change, so the new width is already known when the
    // bypass ends.
    rig.process (Signal { x, y });
    rig.set ("bypass", 0.0);
    const auto out = rig.process (Signal { x, y });
    // Width 0 must hold from sample 0 on; a ramp from the default width would start close to x[0]
    // instead.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (out[0][i], 0.5f * (x[i] + y[i]), 1.0e-6f) << i;
}

// A width change ramps the factor over 5 ms (239 steps of the float ramp time at 48 kHz).
TEST (StereoWidener, AWidthChangeRampsTheFactor)
{
    NodeRig rig (eventsNodeTypes, "StereoWidener", ChannelLayout::stereo, rate);
    // With only the left input at 1, the left output is its own gain, which shows the factor
    // directly.
    const Signal leftOnly { constant (1.0f, 300), constant (0.0f, 300) };
    rig.process (leftOnly);
    rig.set ("width", 0.0);
    // The float nearest to 0.005 lies just below it, so times 48000 it falls just short of 240,
    // and whole steps come to 239.
    const auto out = rig.process (leftOnly, { 128 });
    // Left = 0.5 + 0.5 f, f going from 1 to 0.
    EXPECT_NEAR (out[0][0], 0.5f + 0.5f * (1.0f - 1.0f / 239.0f), 1.0e-5f);
    // Sample 237 is step 238 of 239, at 0.5 + 0.5 / 239, about 0.5021; sample 238 is the last step
    // and reaches 0.5.
    EXPECT_GT (out[0][237], 0.5f);
    EXPECT_FLOAT_EQ (out[0][238], 0.5f);
    EXPECT_FLOAT_EQ (out[0][299], 0.5f);
}
} // namespace
