/*
 * Boosts or cuts a band by adding a scaled band-pass to the high-pass and low-pass outputs of a
 * state-variable filter. The setters turn decibels and Q into a linear gain and a damping, which
 * processChannels reads as ramps. The per-sample calls take their gain directly and derive the
 * damping from it at once, while the frequency coefficient still follows its ramp. Both routes
 * work on the same section state.
 */
#include "dsp/blocks/svf_peaking_equalizer.h"

#include <algorithm>
#include <cmath>

namespace tolvin::dsp::SVF
{
namespace
{
    struct PeakingFrame
    {
        TickCoefficients filter;
        /** k · G: with k = 1 / (A Q) the output is x + k (G − 1) bp. */
        float bandPassGain;

        template <typename Sample>
        Sample output (const TickOutputs<Sample>& outputs) const noexcept
        {
            // At gain 1 the three terms add up to the input, so the filter is then transparent.
            return outputs.highPass + bandPassGain * outputs.bandPass + outputs.lowPass;
        }
    };
} // namespace

PeakingEqualizer::PeakingEqualizer() noexcept : Section (1.0f)
{
    gain.setCurrentAndTargetValue (1.0f);
}

void PeakingEqualizer::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    prepareCoefficients (section, spec);
    // The gain takes its step count from the coefficients after they are prepared, so that gain
    // and damping ramps last equally long.
    gain.setRampLength (section.coefficients.rampSteps());
    reset();
}

void PeakingEqualizer::reset() noexcept
{
    resetStateAndRamps (section);
    gain.setCurrentAndTargetValue (gain.getTargetValue());
}

void PeakingEqualizer::setGainDecibels (float decibels, bool force) noexcept
{
    if (! force && decibels == gainDecibels)
        return;

    gainDecibels = decibels;
    // The square root of the linear gain, hence 40 and not 20: 12 dB gives about 1.995, and its
    // square 3.98 is the gain. The damping depends on it too, so both targets are renewed
    // together.
    amplitude = std::pow (10.0f, decibels / 40.0f);
    if (force)
        gain.setCurrentAndTargetValue (amplitude * amplitude);
    else
        gain.setTargetValue (amplitude * amplitude);
    setHalfDamping (section, 1.0f / (2.0f * amplitude * q), force);
}

void PeakingEqualizer::setQ (float newQ, bool force) noexcept
{
    if (! force && newQ == q)
        return;

    q = newQ;
    setHalfDamping (section, 1.0f / (2.0f * amplitude * q), force);
}

void PeakingEqualizer::processChannels (const float* const* input, float* const* output, std::size_t numChannels,
                                        std::size_t numSamples) noexcept
{
    auto& g = section.frequencyCoefficient();
    auto& k = section.dampingCoefficient();
    processBlock (section, input, output, numChannels, numSamples, samplesUntilSteady (g, k, gain),
                  [&]
                  {
                      // Each call advances the three ramps by one step, so one frame must serve
                      // all channels of a sample.
                      const auto nextK = k.getNextValue();
                      const auto nextGain = gain.getNextValue();
                      const auto nextG = g.getNextValue();
                      return PeakingFrame { { nextG, nextK }, nextK * nextGain };
                  });
}

TickCoefficients PeakingEqualizer::takeGain (float newGain) noexcept
{
    takeWaitingSample (section);
    // The floor bounds the amplitude from below, because the damping divides by it.
    amplitude = std::sqrt (std::max (newGain, minimumGain));
    section.halfDamping = 1.0f / (2.0f * amplitude * q);
    return { section.frequencyCoefficient().getNextValue(), 2.0f * section.halfDamping };
}

float PeakingEqualizer::processSampleWithGain (float x, float newGain) noexcept
{
    // Braced initialisers run left to right, so takeGain has updated halfDamping and amplitude
    // before the second value reads them. With gain 4 and Q 1 the amplitude is 2, k is 0.5 and the
    // band-pass gain 2.
    const PeakingFrame frame { takeGain (newGain), 2.0f * section.halfDamping * amplitude * amplitude };
    return frame.output (tick (x, section.state[0], section.state[1], frame.filter));
}

std::pair<float, float> PeakingEqualizer::processStereoSampleWithGain (std::pair<float, float> x,
                                                                       float newGain) noexcept
{
    // One frame serves both channels, so the frequency ramp advances once per stereo sample; each
    // channel has its own pair of states.
    const PeakingFrame frame { takeGain (newGain), 2.0f * section.halfDamping * amplitude * amplitude };
    return { frame.output (tick (x.first, section.state[0], section.state[1], frame.filter)),
             frame.output (tick (x.second, section.state[2], section.state[3], frame.filter)) };
}
} // namespace tolvin::dsp::SVF
