/*
 * Runs the compressor nodes through a rig that builds a node from its type name, layout and
 * settings, then processes whole signals. The inputs are constant, so the last sample shows the
 * settled gain, while the first one shows where an envelope starts.
 */
#include "nodes/dynamics/dynamics_node_types.h"
#include "tests/support/engine/node_rig.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::NodeRig;

constexpr double sampleRate = 48000.0;

test::Signal constant (std::size_t channels, float value, std::size_t length = 1024)
{
    return test::Signal (channels, std::vector<float> (length, value));
}

TEST (CompressorNodes, DryGainAddsTheInputInParallelAtUnityOrMinusTen)
{
    // A dry setting of 0.5 stands for -10 dB and not for half: the output is 0.25 * 1.31623, about
    // 0.329.
    for (const auto* type : { "FeedforwardCompressor", "FeedbackCompressor" })
        for (const auto& [dry, added] : { std::pair { 1.0, 1.0f }, std::pair { 0.5, 0.31623f } })
        {
            SCOPED_TRACE (testing::Message() << type << ", dry " << dry);
            // Threshold and slope leave the signal as it is.
            NodeRig rig (dynamicsNodeTypes, type, ChannelLayout::mono, sampleRate,
                         { { "slope", 1.0 }, { "dryGain", dry } });
            const auto out = rig.process (constant (1, 0.25f));
            EXPECT_NEAR (out[0].back(), 0.25f * (1.0f + added), 1.0e-4f);
        }
}

TEST (CompressorNodes, MonoAudioWithAStereoSidechainIsCompressedOnBothChannels)
{
    for (const int enabled : { 0, 1 })
    {
        SCOPED_TRACE (enabled);
        NodeRig rig (dynamicsNodeTypes, "FeedforwardCompressor",
                     { { ids::audioIn, ChannelLayout::mono }, { ids::sidechain, ChannelLayout::stereo } }, sampleRate,
                     { { "threshold", -20.0 }, { "attackTime", 0.0 }, { "sidechainEnabled", enabled } });
        test::Signal sidechain { std::vector<float> (1024, 1.0f), std::vector<float> (1024, 0.0f) };
        const auto outputs = rig.process ({ { "audioIn", constant (1, 0.05f) }, { "sidechain", sidechain } });
        const auto& out = outputs.at ("audioOut");
        // Mono audio leaves on two channels because the sidechain is stereo. The test stops here
        // otherwise, since the second channel is read next.
        ASSERT_EQ (out.size(), 2u);
        EXPECT_EQ (out[0].back(), out[1].back());
        // On: the sidechain's mean, 0.5 (−6 dB), is 14 dB over and halved; off: the audio is under the threshold.
        const auto expected = enabled != 0 ? 0.05f * std::pow (10.0f, -7.0f / 20.0f) : 0.05f;
        // The tolerance is a thousandth of the input level. With the sidechain on, -7 dB is a gain
        // of about 0.447.
        EXPECT_NEAR (out[0].back(), expected, 1.0e-3f * 0.05f);
        EXPECT_NEAR (outputs.at ("gainOut")[0].back(), expected / 0.05f, 1.0e-3f);
    }
}

TEST (CompressorNodes, ALevelDetectorModeChangeRestartsTheEnvelope)
{
    NodeRig rig (dynamicsNodeTypes, "FeedforwardCompressor", ChannelLayout::mono, sampleRate,
                 { { "threshold", -20.0 }, { "attackTime", 0.05 } });
    // 4800 samples are 0.1 s, two attack times, so the envelope reaches about 0.86 and the gain
    // falls to about 0.34.
    const auto before = rig.process ({ { "audioIn", constant (1, 1.0f, 4800) } }).at ("gainOut")[0].back();
    rig.set ("levelDetectorMode", "rms");
    const auto after = rig.process ({ { "audioIn", constant (1, 1.0f, 128) } }).at ("gainOut")[0];
    EXPECT_LT (before, 0.5f);
    // The first sample after a restart lifts the envelope only slightly, which stays under the
    // threshold. A kept envelope would give a first gain near the earlier one.
    EXPECT_GT (after[0], 0.9f);
}
} // namespace
