/*
 * Runs a block through one state-variable section and passes on the output that response selects,
 * with cutoff and damping gliding. Settings move the two ramps held in section; processChannels
 * then steps both once per frame and bundles them with the response, and processBlock drives the
 * recurrence from those frames.
 */
#include "dsp/blocks/svf_resonant_filter.h"

#include <algorithm>

namespace tolvin::dsp::SVF
{
void MultiModeFilter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    prepareCoefficients (section, spec);
    resetStateAndRamps (section);
}

void MultiModeFilter::setResonance (float resonance, bool force) noexcept
{
    constexpr auto halfDampingAtHalf = 0.70710677f;
    constexpr auto oneMinusHalfDampingAtHalf = 0.29289323f;
    // Two straight pieces that meet at R = 0.7071: a resonance of 0.25 gives R = 0.8536 (k =
    // 1.707), and 0.75 gives R = 0.3536 (k = 0.707).
    const auto halfDamping = resonance < 0.5f ? 1.0f - 2.0f * resonance * oneMinusHalfDampingAtHalf
                                              : halfDampingAtHalf - 2.0f * (resonance - 0.5f) * halfDampingAtHalf;
    // The floor is halved because R is half of k; it takes over from a resonance of about 0.982.
    setHalfDamping (section, std::max (halfDamping, minimumDamping / 2.0f), force);
}

namespace
{
    struct Frame
    {
        TickCoefficients filter;
        Response response;

        template <typename Sample>
        Sample output (const TickOutputs<Sample>& outputs) const noexcept
        {
            switch (response)
            {
                case Response::lowPass: return outputs.lowPass;
                case Response::bandPass: return outputs.bandPass;
                case Response::highPass: return outputs.highPass;
            }
            // Reached only by a value outside the three enumerators.
            return outputs.lowPass;
        }
    };
} // namespace

void MultiModeFilter::processChannels (const float* const* input, float* const* output, std::size_t numChannels,
                                       std::size_t numSamples) noexcept
{
    auto& g = section.frequencyCoefficient();
    auto& k = section.dampingCoefficient();
    processBlock (section, input, output, numChannels, numSamples, samplesUntilSteady (g, k),
                  [&]
                  {
                      const auto nextG = g.getNextValue();
                      const auto nextK = k.getNextValue();
                      return Frame { { nextG, nextK }, response };
                  });
}

} // namespace tolvin::dsp::SVF
