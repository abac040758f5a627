#include "dsp/blocks/half_band_filter_design.h"

#include <juce_dsp/juce_dsp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <ostream>
#include <set>
#include <string>

namespace
{
using tolvin::dsp::designHalfBandFilter;
using tolvin::dsp::designKaiserLowpass;

constexpr float passBandHz = 17000.0f;
constexpr float attenuationDb = -100.0f;

struct StageOrders
{
    double sampleRate;
    std::array<std::size_t, 4> numTaps;
};

const StageOrders stageOrders[] = {
    { 44100.0, { 57, 23, 17, 17 } },
    { 48000.0, { 45, 21, 17, 17 } },
    { 96000.0, { 21, 17, 17, 15 } },
};

void PrintTo (const StageOrders& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz";
}

class HalfBandDesign : public ::testing::TestWithParam<StageOrders>
{
};

// Each stage's order follows from its transition band, and every filter is a
// true half-band: symmetric, unity gain at 0 Hz, a centre tap of one half and
// nothing at even distance from it, so that one polyphase branch is a delay.
TEST_P (HalfBandDesign, OrdersAndHalfBandShape)
{
    const auto& c = GetParam();
    for (int stage = 0; stage < 4; ++stage)
    {
        SCOPED_TRACE ("stage " + std::to_string (stage));
        const auto taps = designHalfBandFilter (stage, c.sampleRate, passBandHz, attenuationDb);
        ASSERT_EQ (taps.size(), c.numTaps[static_cast<std::size_t> (stage)]);

        const auto centre = taps.size() / 2;
        EXPECT_NEAR (std::accumulate (taps.begin(), taps.end(), 0.0), 1.0, 1e-6);
        EXPECT_NEAR (taps[centre], 0.5f, 1e-5f);
        for (std::size_t i = 0; i < centre; ++i)
        {
            EXPECT_FLOAT_EQ (taps[i], taps[taps.size() - 1 - i]) << "tap " << i;
            if ((centre - i) % 2 == 0)
                EXPECT_LT (std::abs (taps[i]), 1e-10f) << "tap " << i;
            else
                EXPECT_GT (std::abs (taps[i]), 1e-7f) << "tap " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HalfBandDesign, ::testing::ValuesIn (stageOrders));

struct KaiserCase
{
    float attenuationDb;
    float width;
};

// Beta and the order estimate over the three regimes of the attenuation, and
// widths whose estimate comes out odd as well as even: the taps are those of
// JUCE's own Kaiser design where its order is even, and an odd order is
// raised by one, so that the taps keep a centre tap.
TEST (KaiserLowpass, MatchesTheKaiserEstimateWithAnEvenOrder)
{
    const KaiserCase cases[] = {
        { -100.0f, 0.1145f }, { -100.0f, 0.05f }, { -100.0f, 0.21f }, { -60.0f, 0.1f },
        { -60.0f, 0.07f },    { -50.0f, 0.1f },   { -40.0f, 0.08f },  { -40.0f, 0.13f },
        { -21.0f, 0.2f },     { -21.0f, 0.11f },  { -10.0f, 0.09f },  { -10.0f, 0.2f },
    };

    constexpr double sampleRate = 48000.0;
    constexpr float cutOff = 9000.0f;
    std::set<bool> ordersSeen;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.attenuationDb) + " dB, width " + std::to_string (c.width));
        const auto taps = designKaiserLowpass (cutOff, sampleRate, c.width, c.attenuationDb);
        const auto reference =
            juce::dsp::FilterDesign<float>::designFIRLowpassKaiserMethod (cutOff, sampleRate, c.width, c.attenuationDb);
        const auto& juceTaps = reference->coefficients;
        const auto juceOrder = static_cast<std::size_t> (juceTaps.size()) - 1;
        ordersSeen.insert (juceOrder % 2 == 0);

        ASSERT_EQ (taps.size() % 2, 1u);
        if (juceOrder % 2 == 0)
        {
            EXPECT_THAT (taps, ::testing::ElementsAreArray (juceTaps.begin(), juceTaps.end()));
        }
        else
        {
            EXPECT_EQ (taps.size(), juceTaps.size() + 1);
        }
    }
    EXPECT_EQ (ordersSeen.size(), 2u) << "the cases must give odd and even estimates";
}
} // namespace
