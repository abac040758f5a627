/*
 * Designs the lowpass taps for the oversampling stages. designHalfBandFilter derives the band
 * edges from the stage's rate, designKaiserLowpass turns width and attenuation into a window and
 * an order for JUCE's design routine, and the taps are then scaled to sum to one.
 */
#include "dsp/blocks/half_band_filter_design.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tolvin::dsp
{
namespace
{
    // Kaiser's beta for a stop-band attenuation of -attenuationDb.
    float kaiserBeta (float attenuationDb)
    {
        const double attenuation = -attenuationDb;
        if (attenuation > 50.0)
            return static_cast<float> (0.1102 * (attenuation - 8.7));
        if (attenuation >= 21.0)
            return static_cast<float> (0.5842 * std::pow (attenuation - 21.0, 0.4) + 0.07886 * (attenuation - 21.0));
        return 0.0f;
    }

    // Kaiser's order estimate, raised to the next even order.
    std::size_t kaiserOrder (float normalisedTransitionWidth, float attenuationDb)
    {
        const double attenuation = -attenuationDb;
        const double angularWidth = normalisedTransitionWidth * juce::MathConstants<double>::twoPi;
        const auto estimate = attenuation > 21.0 ? std::ceil ((attenuation - 7.95) / (2.285 * angularWidth))
                                                 : std::ceil (5.79 / angularWidth);
        const auto order = static_cast<std::size_t> (estimate);
        return order + order % 2;
    }
} // namespace

std::vector<float> designKaiserLowpass (float cutOffHz, double sampleRate, float normalisedTransitionWidth,
                                        float attenuationDb)
{
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassWindowMethod (
        cutOffHz, sampleRate, kaiserOrder (normalisedTransitionWidth, attenuationDb),
        juce::dsp::WindowingFunction<float>::kaiser, kaiserBeta (attenuationDb));

    const auto& taps = coefficients->coefficients;
    return { taps.begin(), taps.end() };
}

std::vector<float> designHalfBandFilter (int stageIndex, double baseSampleRate, float passBandHz, float attenuationDb)
{
    const auto fastRate = std::ldexp (static_cast<float> (baseSampleRate), stageIndex + 1);
    // The cap keeps the transition at least 0.05 of fastRate wide. With a base rate of 44100 and
    // stage 0, fastRate is 88200, so a 20000 Hz pass band becomes 19845, stopEdge is 24255 and the
    // cutoff lies midway at 22050.
    const auto passEdge = std::min (fastRate * 0.45f * 0.5f, passBandHz);
    const auto stopEdge = fastRate * 0.5f - passEdge;

    auto taps =
        designKaiserLowpass ((stopEdge + passEdge) * 0.5f, fastRate, (stopEdge - passEdge) / fastRate, attenuationDb);

    // The sum of the taps is the filter's gain at 0 Hz.
    float sum = 0.0f;
    for (const auto tap : taps)
        sum += tap;

    const auto scale = 1.0f / sum;
    for (auto& tap : taps)
        tap *= scale;

    return taps;
}
} // namespace tolvin::dsp
