/*
 * Shapes a signal with one gain below the cutoff and another above it by mixing the three outputs
 * of a single state-variable section. The dB setters reduce the two gains to a smoothed base gain
 * and a smoothed shelf factor m, which processChannels steps along with g and k. The per-sample
 * forms work out m from the gains they are handed and leave those two ramps untouched.
 */
#include "dsp/blocks/svf_shelving_filter.h"

#include <cmath>

namespace tolvin::dsp::SVF
{
namespace
{
    /** b times a high shelf of ratio m⁴ whose frequency coefficient is scaled by
        m: b at low frequencies, b · m⁴ at high ones. */
    struct ShelvingFrame
    {
        ShelvingFrame() noexcept = default;

        // Scaling g by m centres the transition on the set cutoff. With below = 1 and m = 2 the
        // low-pass, band-pass and high-pass gains are 1, 4k and 16, and the gain at the cutoff is
        // 4, the geometric mean of 1 and 16.
        ShelvingFrame (float g, float k, float below, float m) noexcept
            : filter (g * m, k), lowPassGain (below), bandPassGain (k * below * m * m),
              highPassGain (below * m * m * m * m)
        {
        }

        template <typename Sample>
        Sample output (const TickOutputs<Sample>& outputs) const noexcept
        {
            return highPassGain * outputs.highPass + bandPassGain * outputs.bandPass + lowPassGain * outputs.lowPass;
        }

        TickCoefficients filter;
        float lowPassGain;
        float bandPassGain;
        float highPassGain;
    };

    float linearGain (float decibels) noexcept
    {
        // The test is strict: -100 dB gives exactly 0 and not 0.00001, while -20 dB gives 0.1.
        return decibels > ShelvingFilter::silenceDecibels ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
    }

    // The shelf factor (above / below)^(1/4) of a sample's own gains, as two
    // square roots: a fraction of pow's cost, paid on every sample.
    float shelfFactorOf (float below, float above) noexcept
    {
        // For below = 0.5 and above = 8 the ratio is 16 and m is 2. The gain below is the divisor,
        // so callers must keep it above 0.
        return std::sqrt (std::sqrt (above / below));
    }
} // namespace

ShelvingFilter::ShelvingFilter() noexcept : Section (0.70710677f)
{
    belowGain.setCurrentAndTargetValue (1.0f);
    shelfFactor.setCurrentAndTargetValue (1.0f);
}

void ShelvingFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    prepareCoefficients (section, spec);
    // These two ramps live outside section.coefficients, so they are given its step count by hand,
    // after prepareCoefficients has taken in the new rate.
    belowGain.setRampLength (section.coefficients.rampSteps());
    shelfFactor.setRampLength (section.coefficients.rampSteps());
    reset();
}

void ShelvingFilter::reset() noexcept
{
    resetStateAndRamps (section);
    // resetStateAndRamps reaches only g and k, so the gain ramps are ended here.
    belowGain.setCurrentAndTargetValue (belowGain.getTargetValue());
    shelfFactor.setCurrentAndTargetValue (shelfFactor.getTargetValue());
}

void ShelvingFilter::setGainDecibels (float decibels, bool force) noexcept
{
    if (! force && decibels == belowGainDecibels)
        return;

    belowGainDecibels = decibels;
    if (force)
        belowGain.setCurrentAndTargetValue (linearGain (decibels));
    else
        belowGain.setTargetValue (linearGain (decibels));
    // m depends on the difference of the two gains, so it has to move even though the gain above
    // stays put. Lowering the gain below from 0 to -12 dB with 0 dB above takes m from 1 to about
    // 1.41.
    updateShelfGain (force);
}

void ShelvingFilter::setAboveGainDecibels (float decibels, bool force) noexcept
{
    if (! force && decibels == aboveGainDecibels)
        return;

    aboveGainDecibels = decibels;
    // The gain above has no ramp of its own; it reaches the audio only through m.
    updateShelfGain (force);
}

void ShelvingFilter::setQ (float newQ, bool force) noexcept
{
    if (! force && newQ == q)
        return;

    q = newQ;
    // A Q of 2 gives R = 0.25, hence k = 0.5. Q is a divisor and must not be 0.
    setHalfDamping (section, 1.0f / (2.0f * q), force);
}

void ShelvingFilter::updateShelfGain (bool force) noexcept
{
    // The fourth root is taken because the frame raises m to the fourth power for the high band: a
    // difference of 12 dB is a ratio of 3.98 and gives m = 1.41.
    const auto m = std::pow (linearGain (aboveGainDecibels - belowGainDecibels), 0.25f);
    if (force)
        shelfFactor.setCurrentAndTargetValue (m);
    else
        shelfFactor.setTargetValue (m);
}

void ShelvingFilter::processChannels (const float* const* input, float* const* output, std::size_t numChannels,
                                      std::size_t numSamples) noexcept
{
    auto& g = section.frequencyCoefficient();
    auto& k = section.dampingCoefficient();
    // All four ramps count towards the ramp length. The rest of the block runs on a single frame,
    // so a ramp left out of the count could be held short of its target until the next block.
    processBlock (section, input, output, numChannels, numSamples, samplesUntilSteady (g, k, belowGain, shelfFactor),
                  [&]
                  {
                      const auto m = shelfFactor.getNextValue();
                      const auto below = belowGain.getNextValue();
                      const auto nextK = k.getNextValue();
                      const auto nextG = g.getNextValue();
                      return ShelvingFrame { nextG, nextK, below, m };
                  });
}

float ShelvingFilter::processSampleWithGains (float x, float below, float above) noexcept
{
    // This must precede the tick, since the states may still stand one sample behind after a block
    // that ended halfway through a two-sample step.
    takeWaitingSample (section);
    const auto m = shelfFactorOf (below, above);
    const auto nextK = section.dampingCoefficient().getNextValue();
    const ShelvingFrame frame { section.frequencyCoefficient().getNextValue(), nextK, below, m };
    return frame.output (tick (x, section.state[0], section.state[1], frame.filter));
}

std::pair<float, float> ShelvingFilter::processStereoSampleWithGains (std::pair<float, float> x, float below,
                                                                      float above) noexcept
{
    takeWaitingSample (section);
    const auto m = shelfFactorOf (below, above);
    const auto nextK = section.dampingCoefficient().getNextValue();
    // One frame serves both channels, so g and k advance once per stereo sample and the channels
    // share the same coefficients.
    const ShelvingFrame frame { section.frequencyCoefficient().getNextValue(), nextK, below, m };
    return { frame.output (tick (x.first, section.state[0], section.state[1], frame.filter)),
             frame.output (tick (x.second, section.state[2], section.state[3], frame.filter)) };
}
} // namespace tolvin::dsp::SVF
