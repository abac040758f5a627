#pragma once

#include "dsp/blocks/fast_log_exp.h"
#include "nodes/dynamics/feedforward_compressor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tolvin::test
{
/** One block of a dynamics kernel written as one plain loop that tests
    every setting as it goes: the oracle of the specialised instances. The
    input holds the audio channels and optionally a sidechain last; the
    output the audio channels and gainOut last (three for stereo). Stage has
    mono (x, G) and stereo (l, r, G) as the families' output stages. */
template <typename Stage>
void referenceBlock (dsp::FeedforwardCompressor& detector, Stage& stage, const float* const* input,
                     std::size_t inputChannels, float* const* output, std::size_t outputChannels, std::size_t n)
{
    const bool stereo = outputChannels == 3;
    const bool sidechainPresent = detector.sidechainEnabled && inputChannels == (stereo ? 3u : 2u);
    const bool rms = detector.levelDetectorMode == 1;
    const bool returnToZero = detector.configuration == 0;
    const float makeUp =
        detector.autoMakeUpGainEnabled ? detector.makeUpGain + detector.autoMakeUpGain : detector.makeUpGain;
    const bool dryRamp = detector.dryGain.value.values[0].isRamping();
    const float steadyDry = detector.dryGain.getGain (detector.dryGain.value.values[0].getTargetValue());
    const float k = detector.kneeWidth;
    const float s = detector.slope - 1.0f;

    const auto computer = [&] (float over)
    {
        if (2.0f * over > k)
            return s * over;
        if (2.0f * over > -k)
            return s * ((over + k * 0.5f) * (over + k * 0.5f)) / (2.0f * k);
        return 0.0f;
    };
    const auto decibels = [] (float x) { return dsp::fastLog2 (std::max (x, 1.0e-6f)) * dsp::decibelsPerLog2; };
    const auto smooth = [&] (float x)
    {
        const auto c = x > detector.envelope ? detector.attackCoefficient : detector.releaseCoefficient;
        detector.envelope = detector.envelope + (x - detector.envelope) * c;
    };

    for (std::size_t i = 0; i < n; ++i)
    {
        const float l = input[0][i];
        const float r = stereo ? input[1][i] : l;
        const float d = sidechainPresent ? input[stereo ? 2 : 1][i] : (stereo ? (l + r) * 0.5f : l);
        const float v = rms ? d * d : std::abs (d);
        float gr;
        if (returnToZero)
        {
            smooth (v);
            gr = computer (decibels (rms ? std::sqrt (detector.envelope) : detector.envelope) - detector.threshold);
        }
        else
        {
            smooth (-computer (decibels (v) - detector.threshold));
            gr = rms ? -detector.envelope * 0.5f : -detector.envelope;
        }
        output[outputChannels - 1][i] = dsp::fastExp32 (gr * dsp::decibelsToExponent);
        const float dry =
            dryRamp ? detector.dryGain.getGain (detector.dryGain.value.values[0].getNextValue()) : steadyDry;
        const float g = dsp::fastExp32 ((gr + makeUp) * dsp::decibelsToExponent) + dry;
        if (stereo)
        {
            const auto [yl, yr] = stage.stereo (l, r, g);
            output[0][i] = yl;
            output[1][i] = yr;
        }
        else
        {
            output[0][i] = stage.mono (l, g);
        }
    }
    if (! std::isfinite (detector.envelope))
        detector.envelope = 0.0f;
}
} // namespace tolvin::test
