/*
 * Feeds sine waves through the dynamic equalizer nodes and compares the gain output and the level
 * of the audio. The detector hears the whole input while the filter changes only its band, so the
 * two outputs are checked apart: gainOut for the amount of reduction, the audio for where it acts.
 * Levels are taken from the end of the signal, after the filter and the envelope have settled.
 */
#include "nodes/dynamics/dynamics_node_types.h"
#include "tests/support/engine/node_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using namespace tolvin;
using test::NodeRig;

constexpr double sampleRate = 48000.0;

test::Signal sine (double frequency, float amplitude, std::size_t length)
{
    test::Signal signal (1, std::vector<float> (length));
    for (std::size_t i = 0; i < length; ++i)
        signal[0][i] =
            amplitude
            * static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (i) / sampleRate));
    return signal;
}

/** The peak of the last quarter of a channel. */
float tailPeak (const std::vector<float>& channel)
{
    float peak = 0.0f;
    // For 9600 samples this leaves 2400, which hold five full periods even at 100 Hz, so a crest
    // is certain to be seen.
    for (std::size_t i = channel.size() * 3 / 4; i < channel.size(); ++i)
        peak = std::max (peak, std::abs (channel[i]));
    return peak;
}

TEST (DynamicEqualizerNodes, DefaultsAreTransparentWithGainOutExactlyOne)
{
    for (const auto* type : { "DynamicPeakingEqualizer", "DynamicShelvingFilter" })
    {
        SCOPED_TRACE (type);
        NodeRig rig (dynamicsNodeTypes, type, ChannelLayout::mono, sampleRate);
        const auto input = sine (1000.0, 1.0f, 4800);
        const auto outputs = rig.process ({ { "audioIn", input } });
        for (std::size_t i = 0; i < input[0].size(); ++i)
        {
            // The gain must be exactly 1 even for a full-scale sine; the audio gets a small
            // tolerance for the filter's rounding.
            ASSERT_EQ (outputs.at ("gainOut")[0][i], 1.0f) << i;
            ASSERT_NEAR (outputs.at ("audioOut")[0][i], input[0][i], 1.0e-5f) << i;
        }
    }
}

TEST (DynamicEqualizerNodes, ALoudBellIsReducedAtItsCentreAndPassesFarFromIt)
{
    struct Case
    {
        double frequency;
        float output;
    };
    for (const auto& c : { Case { 1000.0, 0.316f }, Case { 100.0, 0.986f } })
    {
        SCOPED_TRACE (c.frequency);
        // Attack 0 catches the crest at once, and a release of 10 s holds the envelope between
        // crests, so the gain is steady.
        NodeRig rig (dynamicsNodeTypes, "DynamicPeakingEqualizer", ChannelLayout::mono, sampleRate,
                     { { "threshold", -20.0 }, { "attackTime", 0.0 }, { "releaseTime", 10.0 } });
        const auto outputs = rig.process ({ { "audioIn", sine (c.frequency, 1.0f, 9600) } });
        // The same for both tones: 20 dB over the threshold is halved to -10 dB, or 0.316. Only
        // the audio differs, because 100 Hz lies far outside the bell.
        EXPECT_NEAR (outputs.at ("gainOut")[0].back(), 0.316f, 0.003f);
        EXPECT_NEAR (tailPeak (outputs.at ("audioOut")[0]), c.output, 0.01f);
    }
}

TEST (DynamicEqualizerNodes, MakeUpBoostsTheBandOfAQuietInputWhileGainOutStaysOne)
{
    struct Case
    {
        const char* type;
        const char* mode;
        double frequency;
    };
    for (const auto& c :
         { Case { "DynamicPeakingEqualizer", nullptr, 1000.0 }, Case { "DynamicShelvingFilter", "lowShelf", 50.0 },
           Case { "DynamicShelvingFilter", "highShelf", 15000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.type << " " << (c.mode ? c.mode : ""));
        std::vector<test::Setting> settings { { "threshold", -20.0 }, { "makeUpGain", 6.0 } };
        // The peaking case has no mode, so the setting is left out and not sent as null.
        if (c.mode != nullptr)
            settings.push_back ({ "mode", c.mode });
        NodeRig rig (dynamicsNodeTypes, c.type, ChannelLayout::mono, sampleRate, settings);
        // 0.05 is about -26 dB, under the threshold of -20, so the make-up is the only gain at
        // work. The shelf tones lie deep inside their shelves, where the full 6 dB apply.
        const auto outputs = rig.process ({ { "audioIn", sine (c.frequency, 0.05f, 9600) } });
        EXPECT_EQ (outputs.at ("gainOut")[0].back(), 1.0f);
        EXPECT_NEAR (20.0f * std::log10 (tailPeak (outputs.at ("audioOut")[0]) / 0.05f), 6.0f, 0.2f);
    }
}

TEST (DynamicEqualizerNodes, ShelvesGiveTheSameGainOutAndMonoEqualsStereoOfTwinChannels)
{
    const auto input = sine (300.0, 0.8f, 4800);
    std::vector<std::vector<float>> gains;
    for (const auto* mode : { "lowShelf", "highShelf" })
        for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
        {
            // The one-channel input serves both layouts. In stereo the two channels must then come
            // out equal.
            NodeRig rig (dynamicsNodeTypes, "DynamicShelvingFilter", layout, sampleRate,
                         { { "threshold", -30.0 }, { "mode", mode }, { "attackTime", 0.001 } });
            const auto outputs = rig.process ({ { "audioIn", input } });
            gains.push_back (outputs.at ("gainOut")[0]);
            if (layout == ChannelLayout::stereo)
            {
                EXPECT_EQ (outputs.at ("audioOut")[0], outputs.at ("audioOut")[1]);
            }
        }
    // Exact equality holds because the gain does not depend on the shelf, and the mean of two
    // equal channels is the sample itself.
    for (const auto& gain : gains)
        EXPECT_EQ (gain, gains.front());
}

TEST (DynamicEqualizerNodes, AFrequencyAboveHalfTheRateActsAsHalfTheRate)
{
    // 22000 Hz at 32 kHz is 16000 Hz: a loud Nyquist-near tone is reduced like at the cutoff.
    NodeRig clamped (dynamicsNodeTypes, "DynamicShelvingFilter", ChannelLayout::mono, 32000.0,
                     { { "frequency", 22000.0 }, { "makeUpGain", 6.0 }, { "mode", "highShelf" } });
    // The make-up matters here: without it the shelf would be transparent, and a wrong cutoff
    // would not show.
    NodeRig atHalf (dynamicsNodeTypes, "DynamicShelvingFilter", ChannelLayout::mono, 32000.0,
                    { { "frequency", 16000.0 }, { "makeUpGain", 6.0 }, { "mode", "highShelf" } });
    const auto input = sine (5000.0, 0.1f, 2048);
    EXPECT_EQ (clamped.process (input), atHalf.process (input));
}
} // namespace
