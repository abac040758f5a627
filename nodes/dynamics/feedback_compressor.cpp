/*
 * Derives each sample's gain from the previous compressed output, so samples must run strictly in
 * order. The setters keep the linear pre-gain and the automatic make-up current; process then
 * picks one of four run instances by layout and smoothing order, and run carries the envelope and
 * the previous outputs from block to block. Make-up and the dry signal are added after the
 * fed-back sample is stored, so neither influences the detected level.
 */
#include "nodes/dynamics/feedback_compressor.h"

#include <algorithm>
#include <cmath>

namespace tolvin::dsp
{
namespace
{
    constexpr float silenceDecibels = -100.0f;

    /** The gain computer of threshold 0 dB: k L above the knee, its quadratic inside it. */
    float gainComputer (float level, float k, float knee) noexcept
    {
        // With a knee of 0, levels up to 0 dB return here and higher ones reach the last line, so
        // the division by the knee is not run. At 2 L = knee the quadratic gives k knee / 2, which
        // meets k L.
        if (2.0f * level <= -knee)
            return 0.0f;
        if (2.0f * level <= knee)
            return k * ((level + knee * 0.5f) * (level + knee * 0.5f)) / (2.0f * knee);
        return k * level;
    }

    float ratioOf (float slope) noexcept
    {
        // Slope 0.5 gives 0.55; slope 1 gives 1, so k is 0 and the gain stays at unity; slope −0.5
        // would give −0.35 and is held at 0.01.
        return std::max (slope * 0.9f + 0.1f, FeedbackCompressor::minimumRatio);
    }
} // namespace

float FeedbackCompressor::settlingCoefficientLimit (float slope) noexcept
{
    // Equals 1 / (1 + loop gain): at slope 0.5 the loop gain is 1.636 and the limit 0.55 / 1.45 =
    // 0.379.
    const auto r = ratioOf (slope);
    return r / (2.0f - r);
}

void FeedbackCompressor::reset() noexcept
{
    envelope = 0.0f;
    dryGain.value.reset();
    previousOutput = {};
}

void FeedbackCompressor::updateAutoMakeUpGain() noexcept
{
    autoMakeUpGain = (-preGain - preGain * -0.5f) * slope + preGain * -0.5f;
}

void FeedbackCompressor::setPreGain (float decibels) noexcept
{
    if (decibels == preGain)
        return;
    preGain = decibels;
    // At −100 dB or below the factor is exactly 0, which leaves just the dry term in the output.
    preGainLinear = decibels > silenceDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    updateAutoMakeUpGain();
}

void FeedbackCompressor::setSlope (float newSlope) noexcept
{
    if (newSlope == slope)
        return;
    slope = newSlope;
    updateAutoMakeUpGain();
}

void FeedbackCompressor::process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    const auto stereo = context.getOutputBlock().getNumChannels() != 2;
    const auto returnToZero = configuration == 0;
    if (stereo)
        returnToZero ? run<true, true> (context) : run<true, false> (context);
    else
        returnToZero ? run<false, true> (context) : run<false, false> (context);

    // One test per block: a non-finite input must not latch in the loop.
    const auto finite =
        std::isfinite (envelope) && std::isfinite (previousOutput[0]) && std::isfinite (previousOutput[1]);
    if (! finite)
    {
        // The samples already written stay as they are; the next block starts as if after silence.
        envelope = 0.0f;
        previousOutput = {};
    }
}

template <bool stereo, bool returnToZero>
void FeedbackCompressor::run (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    const auto& in = context.getInputBlock();
    auto& out = context.getOutputBlock();
    const auto n = out.getNumSamples();
    if (n == 0)
        return;

    const auto k = 1.0f - 1.0f / ratioOf (slope);
    const auto limit = settlingCoefficientLimit (slope);
    const auto attack = std::min (attackCoefficient, limit);
    const auto release = std::min (releaseCoefficient, limit);
    const auto knee = kneeWidth;
    const auto rms = levelDetectorMode == 1;
    const auto makeUpLinear = std::pow (10.0f, 0.05f * (makeUpGain + (autoMakeUpGainEnabled ? autoMakeUpGain : 0.0f)));

    const auto* left = in.getChannelPointer (0);
    // A one-channel input feeds both sides of a stereo output.
    const auto* right = stereo ? in.getChannelPointer (std::min<std::size_t> (1, in.getNumChannels() - 1)) : left;
    auto* outLeft = out.getChannelPointer (0);
    auto* outRight = stereo ? out.getChannelPointer (1) : outLeft;
    auto* gainOut = out.getChannelPointer (out.getNumChannels() - 1);
    auto& dry = dryGain.value.values[0];

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto d = stereo ? (previousOutput[1] + previousOutput[0]) * 0.5f : previousOutput[0];
        const auto v = rms ? d * d : std::abs (d);
        float gain;
        if constexpr (returnToZero)
        {
            envelope += (v - envelope) * (v > envelope ? attack : release);
            const auto level = rms ? std::sqrt (envelope) : envelope;
            // The floor of −120 dB keeps the logarithm finite. A level of 2 is 6.02 dB; at slope
            // 0.5 without a knee, k = −0.818 gives c = −4.93 dB, doubled to a gain of 0.322.
            const auto c = gainComputer (20.0f * std::log10 (std::max (level, 1.0e-6f)), k, knee);
            gain = std::pow (10.0f, (c + c) * 0.05f);
        }
        else
        {
            const auto c = gainComputer (20.0f * std::log10 (std::max (v, 1.0e-6f)), k, knee);
            // Negated so that a growing reduction counts as attack. In RMS mode the squared input
            // doubles the dB value, hence the halving when the gain is formed.
            const auto t = -(c + c);
            envelope += (t - envelope) * (t > envelope ? attack : release);
            gain = std::pow (10.0f, (rms ? -envelope * 0.5f : -envelope) * 0.05f);
        }

        gainOut[i] = gain;
        const auto dryTerm = dryGain.getGain (dry.getNextValue());
        const auto x = left[i];
        const auto y = gain * preGainLinear * x;
        previousOutput[0] = y;
        outLeft[i] = y * makeUpLinear + x * dryTerm;
        if constexpr (stereo)
        {
            const auto xr = right[i];
            const auto yr = gain * preGainLinear * xr;
            previousOutput[1] = yr;
            outRight[i] = yr * makeUpLinear + xr * dryTerm;
        }
    }
}
} // namespace tolvin::dsp
