/*
 * Checks the steady gain of the filter sections at one frequency per case against values known in
 * closed form. A table row holds the rate, the frequency, the expected decibels and a closure that
 * builds a fresh section, prepares it, forces its settings and measures it through
 * magnitudeDecibels. The test body just runs the closure and compares, so another filter needs
 * another row and no other test.
 */
#include "tests/dsp/blocks/svf_sections.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

namespace
{
using namespace tolvin::dsp::SVF;
using tolvin::test::magnitudeDecibels;
using tolvin::test::specAt;

/** A number as a test name takes it: "0.5" becomes "0p5". */
std::string spelled (double value)
{
    std::ostringstream text;
    // The sign is lost here, so a caller has to word it some other way, as peakingAtCentre does
    // with cut and boost.
    text << std::abs (value);
    auto spelledValue = text.str();
    std::replace (spelledValue.begin(), spelledValue.end(), '.', 'p');
    return spelledValue;
}

struct MagnitudeCase
{
    std::string what;
    double sampleRate;
    double frequency;
    double expectedDecibels;
    double tolerance;
    // Gets the row's own sampleRate and frequency. Where the closure also uses that frequency as
    // the cutoff, the measurement falls exactly on the cutoff.
    std::function<double (double sampleRate, double frequency)> measure;
};

// A second-order low pass has gain Q at its cutoff, hence 20 log10 Q: Q 0.1 gives -20 dB, Q 1
// gives 0 dB and Q 20 about +26 dB.
MagnitudeCase resonantAtCutoff (float q)
{
    return { "resonant low pass at its cutoff with Q " + spelled (q),
             48000.0,
             1000.0,
             20.0 * std::log10 (q),
             0.05,
             [q] (double rate, double frequency)
             {
                 ResonantLowPassFilter filter;
                 filter.prepare (specAt (rate));
                 // Forced, so the setting jumps. With a ramp still running, the impulse response
                 // would mix several cutoffs and belong to none of them.
                 filter.setCutoffFrequency (static_cast<float> (frequency), true);
                 filter.setQ (q, true);
                 return magnitudeDecibels (filter, rate, frequency);
             } };
}

// At its centre a bell has the set gain whatever the Q, so Q varies between the rows without
// entering the expected value.
MagnitudeCase peakingAtCentre (float decibels, float q)
{
    // Cut or boost keeps the -12 dB and +12 dB rows apart, which share Q 0.5; 0 dB counts as a
    // boost.
    return { std::string (decibels < 0.0f ? "peaking cut of " : "peaking boost of ") + spelled (decibels)
                 + " dB at its centre with Q " + spelled (q),
             44100.0,
             2000.0,
             decibels,
             0.01,
             [decibels, q] (double rate, double frequency)
             {
                 PeakingEqualizer equalizer;
                 equalizer.prepare (specAt (rate));
                 equalizer.setCutoffFrequency (static_cast<float> (frequency), true);
                 equalizer.setQ (q, true);
                 equalizer.setGainDecibels (decibels, true);
                 return magnitudeDecibels (equalizer, rate, frequency);
             } };
}

// The settings are fixed and only the measured frequency moves. At the cutoff the shelf stands
// halfway between its gains in decibels, (-12 + 0) / 2 = -6 dB.
MagnitudeCase shelving (const char* where, double frequency, double expected)
{
    return { std::string ("shelf of -12 dB below and 0 dB above, ") + where,
             48000.0,
             frequency,
             expected,
             0.05,
             [] (double rate, double at)
             {
                 ShelvingFilter filter;
                 filter.prepare (specAt (rate));
                 filter.setCutoffFrequency (1000.0f, true);
                 filter.setGainDecibels (-12.0f, true);
                 filter.setAboveGainDecibels (0.0f, true);
                 return magnitudeDecibels (filter, rate, at);
             } };
}

MagnitudeCase multiModeAtCutoff (Response response, float resonance, double expected, double tolerance)
{
    // Indexed by the value of the response, so the order has to follow the enumerators; another
    // order would mislabel the cases without failing them.
    const char* names[] = { "low pass", "band pass", "high pass" };
    return { std::string ("multi mode ") + names[static_cast<int> (response)] + " at its cutoff with resonance "
                 + spelled (resonance),
             48000.0,
             3000.0,
             expected,
             tolerance,
             [response, resonance] (double rate, double frequency)
             {
                 MultiModeFilter filter;
                 filter.prepare (specAt (rate));
                 filter.setResponse (response);
                 filter.setCutoffFrequency (static_cast<float> (frequency), true);
                 filter.setResonance (resonance, true);
                 return magnitudeDecibels (filter, rate, frequency);
             } };
}

// The closures capture by value because the builder calls have returned long before a test runs
// them.
const MagnitudeCase magnitudeCases[] = {
    resonantAtCutoff (0.1f),
    resonantAtCutoff (0.7f),
    resonantAtCutoff (1.0f),
    resonantAtCutoff (5.0f),
    resonantAtCutoff (20.0f),
    peakingAtCentre (12.0f, 0.5f),
    peakingAtCentre (-12.0f, 0.5f),
    peakingAtCentre (6.0f, 4.0f),
    peakingAtCentre (-24.0f, 2.0f),
    peakingAtCentre (0.0f, 1.0f),
    shelving ("at the cutoff", 1000.0, -6.0),
    shelving ("far below", 20.0, -12.0),
    shelving ("far above", 20000.0, 0.0),
    { "resonant high pass at its cutoff with Q 2", 44100.0, 5000.0, 20.0 * std::log10 (2.0), 0.05,
      [] (double rate, double frequency)
      {
          // The high pass has gain Q at its cutoff too: 20 log10 2 is about 6.02 dB.
          ResonantHighPassFilter filter;
          filter.prepare (specAt (rate));
          filter.setCutoffFrequency (static_cast<float> (frequency), true);
          filter.setQ (2.0f, true);
          return magnitudeDecibels (filter, rate, frequency);
      } },
    // Resonance 0 is k = 2 (Q 0.5, −6 dB at the cutoff; the band pass, not
    // scaled by k, gives 1/k there too); 1 is the smallest damping, k = 0.05
    // (Q 20, +26 dB).
    multiModeAtCutoff (Response::lowPass, 0.0f, -6.02, 0.05),
    multiModeAtCutoff (Response::bandPass, 0.0f, -6.02, 0.05),
    multiModeAtCutoff (Response::highPass, 0.5f, -3.01, 0.05),
    multiModeAtCutoff (Response::lowPass, 1.0f, 26.02, 0.05),
};

class SvfMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};

// The sum covers 32768 samples, so the response must have died away by then. For Q 20 at 1 kHz the
// decay constant is Q / (pi f), about 6.4 ms or 306 samples at 48 kHz; a much lower cutoff with a
// high Q could outlast the sum.
TEST_P (SvfMagnitude, FromTheImpulseResponse)
{
    const auto& c = GetParam();
    EXPECT_NEAR (c.measure (c.sampleRate, c.frequency), c.expectedDecibels, c.tolerance);
}

// The test names come from the descriptions, which have to stay distinct, since GoogleTest refuses
// duplicate names within a suite.
INSTANTIATE_TEST_SUITE_P (Table, SvfMagnitude, ::testing::ValuesIn (magnitudeCases),
                          [] (const auto& info) { return tolvin::test::caseName (info.param.what); });
} // namespace
