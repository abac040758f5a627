/*
 * Checks the gain of filter nodes at single frequencies against values known from filter theory. A
 * table of cases, extended by loops over the number of Butterworth stages, is handed to one
 * parameterised test. For each case the test has magnitudeDecibels build a new node, send an
 * impulse through it and measure the response, so no state passes from one case to the next.
 */
#include "tests/nodes/filters/filter_node_rig.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using tolvin::test::magnitudeDecibels;
using tolvin::test::Setting;

/** |H| at one frequency of a node of that type and settings, from its impulse response. */
struct MagnitudeCase
{
    // Says what is measured and serves as the test's name. GoogleTest refuses duplicate names in a
    // suite, so the cases made in loops put their stage count into it.
    std::string what;
    const char* typeName;
    // Parameters left out keep the node's defaults: the DC blocker cases with an empty list are
    // measured with its corner at 20 Hz.
    std::vector<Setting> settings;
    double sampleRate;
    double frequency;
    double expectedDecibels;
    // The largest accepted deviation in dB, to either side. It is widest, at 1 dB, for the high
    // pass measured at -80 dB, where very little signal is left.
    double tolerance;
};

// Half the power: 20 * log10 (√0.5) is about -3.01 dB.
const double minus3dB = 20.0 * std::log10 (std::sqrt (0.5));

// The impulse response is cut at 2^15 samples, about 0.68 s at 48 kHz. A new case needs a filter
// that has died away by then, or the cut shows in its magnitude.
std::vector<MagnitudeCase> makeMagnitudeCases()
{
    // A resonant filter has a gain of Q at its cutoff, so Q 5 gives about 13.98 dB and Q 2 about
    // 6.02 dB. The second-order high pass falls by 40 dB a decade, and 30 Hz is two decades below
    // 3 kHz: -80 dB. A shelf reaches half its decibels at the cutoff, so -12 dB gives -6 dB there.
    std::vector<MagnitudeCase> cases {
        { "resonant low pass at its cutoff with Q 5",
          "SVF::ResonantLowPassFilter",
          { { "frequency", 1000.0 }, { "Q", 5.0 } },
          48000.0,
          1000.0,
          20.0 * std::log10 (5.0),
          0.05 },
        { "resonant high pass at its cutoff with Q 2",
          "SVF::ResonantHighPassFilter",
          { { "frequency", 5000.0 }, { "Q", 2.0 } },
          44100.0,
          5000.0,
          20.0 * std::log10 (2.0),
          0.05 },
        // The band pass is 1/k at the cutoff (resonance 0.5 is k = √2) and
        // falls by 20 dB a decade below, where the low pass would be flat.
        { "multi mode band pass at its cutoff with resonance 0.5",
          "SVF::MultiModeFilter",
          { { "frequency", 3000.0 }, { "resonance", 0.5 }, { "mode", "bpf" } },
          48000.0,
          3000.0,
          minus3dB,
          0.05 },
        { "multi mode band pass a decade below its cutoff",
          "SVF::MultiModeFilter",
          { { "frequency", 3000.0 }, { "resonance", 0.5 }, { "mode", "bpf" } },
          48000.0,
          300.0,
          -20.1,
          0.1 },
        { "multi mode high pass far below its cutoff",
          "SVF::MultiModeFilter",
          { { "frequency", 3000.0 }, { "mode", "hpf" } },
          48000.0,
          30.0,
          -80.0,
          1.0 },
        { "peaking boost of 6 dB at its centre",
          "SVF::PeakingEqualizer",
          { { "frequency", 1000.0 }, { "gain", 6.0 }, { "Q", 1.0 } },
          48000.0,
          1000.0,
          6.0,
          0.01 },
        { "peaking cut of 12 dB at its centre with Q 4",
          "SVF::PeakingEqualizer",
          { { "frequency", 2000.0 }, { "gain", -12.0 }, { "Q", 4.0 } },
          44100.0,
          2000.0,
          -12.0,
          0.01 },
        { "peaking boost far from its centre",
          "SVF::PeakingEqualizer",
          { { "frequency", 1000.0 }, { "gain", 6.0 } },
          48000.0,
          20000.0,
          0.0,
          0.05 },
        { "shelf of -12 dB below at the cutoff",
          "SVF::ShelvingFilter",
          { { "frequency", 1000.0 }, { "belowCutoffGain", -12.0 } },
          48000.0,
          1000.0,
          -6.0,
          0.05 },
        { "shelf of -12 dB below far below",
          "SVF::ShelvingFilter",
          { { "frequency", 1000.0 }, { "belowCutoffGain", -12.0 } },
          48000.0,
          20.0,
          -12.0,
          0.05 },
        { "shelf of 6 dB above far above",
          "SVF::ShelvingFilter",
          { { "frequency", 500.0 }, { "aboveCutoffGain", 6.0 } },
          48000.0,
          20000.0,
          6.0,
          0.05 },
        { "DC blocker at its default corner", "DCBlocker", {}, 48000.0, 20.0, minus3dB, 0.02 },
        { "DC blocker at a corner of 100 Hz", "DCBlocker", { { "frequency", 100.0 } }, 48000.0, 100.0, minus3dB, 0.02 },
        { "DC blocker passing high frequencies", "DCBlocker", {}, 48000.0, 10000.0, 0.0, 0.01 },
        // Under a 200 Hz rate 100 Hz is limited to a quarter of the rate.
        { "DC blocker limited to a quarter of the rate",
          "DCBlocker",
          { { "frequency", 100.0 } },
          200.0,
          50.0,
          minus3dB,
          0.02 },
        { "Butterworth high pass at 5 Hz passing 1 kHz",
          "ButterworthFilter",
          { { "frequency", 5.0 }, { "mode", "hpf" } },
          48000.0,
          1000.0,
          0.0,
          0.01 },
    };

    // A Butterworth filter is 3 dB down at its cutoff whatever its order, so the expected value
    // stays the same from 1 to 10 stages. Ten identical sections, each 3 dB down, would give about
    // -30 dB instead, so these cases also show that the stages are designed together.
    for (int stages = 1; stages <= 10; ++stages)
    {
        cases.push_back ({ "Butterworth low pass of " + std::to_string (stages) + " stages at its cutoff",
                           "ButterworthFilter",
                           { { "frequency", 1000.0 }, { "numStages", stages } },
                           48000.0,
                           1000.0,
                           minus3dB,
                           0.02 });
        cases.push_back ({ "Butterworth high pass of " + std::to_string (stages) + " stages at its cutoff",
                           "ButterworthFilter",
                           { { "frequency", 3000.0 }, { "numStages", stages }, { "mode", "hpf" } },
                           44100.0,
                           3000.0,
                           minus3dB,
                           0.02 });
    }

    // 22 kHz lies above half of a 32 kHz rate: the filter is designed just
    // below it and stays finite, passing the band below.
    for (const int stages : { 1, 10 })
        cases.push_back (
            { "Butterworth low pass of " + std::to_string (stages) + " stages at 22 kHz under a 32 kHz rate",
              "ButterworthFilter",
              { { "frequency", 22000.0 }, { "numStages", stages } },
              32000.0,
              1000.0,
              0.0,
              0.01 });
    return cases;
}

class FilterNodeMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};

TEST_P (FilterNodeMagnitude, FromTheImpulseResponseThroughTheNode)
{
    const auto& c = GetParam();
    // A response that is not finite comes back as not a number. No comparison with that holds, so
    // the case fails whatever its tolerance.
    EXPECT_NEAR (magnitudeDecibels (c.typeName, c.settings, c.sampleRate, c.frequency), c.expectedDecibels,
                 c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Table, FilterNodeMagnitude, ::testing::ValuesIn (makeMagnitudeCases()),
                          tolvin::test::NameFromWhat {});
} // namespace
