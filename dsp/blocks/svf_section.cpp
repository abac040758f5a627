/*
 * Turns cutoff and damping settings into the g and k ramps that the block and per-sample forms
 * step through, and looks after the integrator states between runs. The setters compare against
 * the stored settings, not the ramp values, so repeating a setting leaves a glide under way alone
 * unless forced. A prepare has to come first for g to leave 0.
 */
#include "dsp/blocks/svf_section.h"

#include <algorithm>

namespace tolvin::dsp::SVF
{
SectionState::SectionState (float initialHalfDamping) noexcept : halfDamping (initialHalfDamping)
{
    coefficients.rampTime = rampTime;
    coefficients.reset();
    // piOverSampleRate is still 0 here, so g starts at padeTan (0) = 0.
    frequencyCoefficient().setCurrentAndTargetValue (padeTan (cutoffFrequency * piOverSampleRate));
    dampingCoefficient().setCurrentAndTargetValue (2.0f * halfDamping);
}

void setCutoffFrequency (SectionState& section, float frequency, bool force) noexcept
{
    // At 48 kHz a request for 30000 Hz becomes 24000 Hz. A NaN fails both comparisons and also
    // ends at half the rate.
    const auto clamped = frequency < 0.0001f ? 0.0001f : std::min (section.coefficients.sampleRate / 2.0f, frequency);
    if (! force && clamped == section.cutoffFrequency)
        return;

    section.cutoffFrequency = clamped;
    const auto g = padeTan (clamped * section.piOverSampleRate);
    if (force)
        section.frequencyCoefficient().setCurrentAndTargetValue (g);
    else
        section.frequencyCoefficient().setTargetValue (g);
}

void setHalfDamping (SectionState& section, float halfDamping, bool force) noexcept
{
    // Forced, even an unchanged R goes through, because k may still be gliding towards it.
    if (force)
    {
        section.halfDamping = halfDamping;
        section.dampingCoefficient().setCurrentAndTargetValue (2.0f * halfDamping);
        return;
    }

    if (halfDamping == section.halfDamping)
        return;

    section.halfDamping = halfDamping;
    section.dampingCoefficient().setTargetValue (2.0f * halfDamping);
}

void prepareCoefficients (SectionState& section, const juce::dsp::ProcessSpec& spec) noexcept
{
    section.coefficients.sampleRate = static_cast<float> (spec.sampleRate);
    section.coefficients.reset();
    section.piOverSampleRate = 3.14159274f / section.coefficients.sampleRate;
    // The same cutoff needs another g at another rate, so g is worked out again from the stored
    // frequency.
    section.frequencyCoefficient().setCurrentAndTargetValue (
        padeTan (section.cutoffFrequency * section.piOverSampleRate));
}

void resetStateAndRamps (SectionState& section) noexcept
{
    section.state.fill (0.0f);
    section.waiting = {};
    for (auto& value : section.coefficients.values)
        value.setCurrentAndTargetValue (value.getTargetValue());
}

void takeWaitingSample (SectionState& section) noexcept
{
    auto& waiting = section.waiting;
    // The tick's outputs are dropped because this sample's output was written with its block; only
    // the states move. With no sample waiting the loop runs zero times.
    for (std::size_t c = 0; c < waiting.numChannels; ++c)
        tick (waiting.input[c], section.state[2 * c], section.state[2 * c + 1], waiting.filter);
    waiting.numChannels = 0;
}
} // namespace tolvin::dsp::SVF
