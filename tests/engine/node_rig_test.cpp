/*
 * Checks the helpers that other node tests lean on. The rig is given its input layouts once, then
 * each process call matches signals to inputs by name and returns outputs by name. The delay and
 * magnitude measurements take plain sample vectors, so their expected figures can be worked out by
 * hand.
 */
#include "engine/engine_node_types.h"
#include "tests/support/engine/node_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::NodeRig;
using test::Signal;

TEST (NodeRig, FeedsNamedInputsAndReadsNamedOutputs)
{
    NodeRig rig (engineNodeTypes, "DualMonoMerger",
                 { { "leftIn", ChannelLayout::mono }, { "rightIn", ChannelLayout::stereo } }, 48000.0);
    // The 9s in the second right channel must not reach the output, which is expected to hold just
    // left[0] and right[0].
    const Signal left { { 1.0f, 2.0f, 3.0f } }, right { { -1.0f, -2.0f, -3.0f }, { 9.0f, 9.0f, 9.0f } };

    const auto outputs = rig.process ({ { "leftIn", left }, { "rightIn", right } }, { 2 });
    EXPECT_EQ (outputs.at ("audioOut"), (Signal { left[0], right[0] }));

    // An input given no signal is silent.
    EXPECT_EQ (rig.process ({ { "leftIn", left } }).at ("audioOut"), (Signal { left[0], { 0.0f, 0.0f, 0.0f } }));
}

TEST (NodeRig, MeasuresTheDelayWhereTheCrossCorrelationPeaks)
{
    const auto input = test::noise (1, 1000, 5)[0];
    std::vector<float> delayed (1000, 0.0f);
    // Copies 963 samples to start at index 37, leaving 37 zeros in front and both vectors at 1000
    // samples.
    std::copy_n (input.begin(), 1000 - 37, delayed.begin() + 37);
    EXPECT_EQ (test::measureDelay (input, delayed, 100), 37u);

    // An inverted copy peaks as well.
    for (auto& sample : delayed)
        sample = -sample;
    EXPECT_EQ (test::measureDelay (input, delayed, 100), 37u);
    EXPECT_EQ (test::measureDelay (input, input, 100), 0u);
}

TEST (NodeRig, MeasuresTheMagnitudeOfAnImpulseResponse)
{
    const std::vector<float> halfAndDelayed { 0.0f, 0.5f };
    // The one-sample delay turns the phase but not the magnitude, so a tap of 0.5 gives about
    // -6.02 dB at 1000 Hz.
    EXPECT_NEAR (test::magnitudeDecibels (halfAndDelayed, 48000.0, 1000.0), 20.0 * std::log10 (0.5), 1e-9);
    EXPECT_TRUE (std::isnan (test::magnitudeDecibels ({ 1.0f, std::nanf ("") }, 48000.0, 1000.0)));
}
} // namespace
