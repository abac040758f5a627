#pragma once

#include "dsp/blocks/fast_log_exp.h"
#include "nodes/dynamics/feedforward_compressor.h"

#include <algorithm>
#include <cmath>

namespace tolvin::detail
{
/** The detector's per-sample step for the instance's words: the block's
    settings read once, the envelope carried in a register and stored back
    by finish. gainChange gives the gain change in dB of one detector
    sample; signalGain the linear gain of the audio or the band. */
template <typename Words>
class DetectorStep
{
public:
    explicit DetectorStep (dsp::FeedforwardCompressor& state) noexcept
        : detector (state), envelope (state.envelope), threshold (state.threshold), slopeMinusOne (state.slope - 1.0f),
          kneeWidth (state.kneeWidth),
          makeUp (Words::autoMakeUp ? state.makeUpGain + state.autoMakeUpGain : state.makeUpGain),
          steadyDryTerm (Words::dryGainRamp ? 0.0f
                                            : state.dryGain.getGain (state.dryGain.value.values[0].getTargetValue()))
    {
    }

    float gainChange (float d) noexcept
    {
        const auto v = Words::rms ? d * d : std::abs (d);
        if constexpr (Words::returnToZero)
        {
            smooth (v);
            const auto level = Words::rms ? std::sqrt (envelope) : envelope;
            return gainComputer (decibels (level) - threshold);
        }
        else
        {
            smooth (-gainComputer (decibels (v) - threshold));
            return Words::rms ? -envelope * 0.5f : -envelope;
        }
    }

    /** The compressed gain with the make-up, plus the dry term (advancing
        the dry-gain value in DryGainRamp instances). */
    float signalGain (float gainChangeDecibels) noexcept
    {
        const auto compressed = dsp::fastExp32 ((gainChangeDecibels + makeUp) * dsp::decibelsToExponent);
        if constexpr (Words::dryGainRamp)
            return compressed + detector.dryGain.getGain (detector.dryGain.value.values[0].getNextValue());
        else
            return compressed + steadyDryTerm;
    }

    /** Stores the envelope back; one finiteness test per block, so that a
        non-finite input does not latch. */
    void finish() noexcept { detector.envelope = std::isfinite (envelope) ? envelope : 0.0f; }

private:
    static float decibels (float level) noexcept
    {
        return dsp::fastLog2 (std::max (level, minimumLevel)) * dsp::decibelsPerLog2;
    }

    void smooth (float input) noexcept
    {
        const auto coefficient = input > envelope ? detector.attackCoefficient : detector.releaseCoefficient;
        envelope = envelope + (input - envelope) * coefficient;
    }

    float gainComputer (float over) const noexcept
    {
        if constexpr (Words::hardKnee)
        {
            return over > 0.0f ? slopeMinusOne * over : 0.0f;
        }
        else
        {
            if (2.0f * over > kneeWidth)
                return slopeMinusOne * over;
            if (2.0f * over > -kneeWidth)
            {
                const auto t = over + kneeWidth * 0.5f;
                return slopeMinusOne * (t * t) / (2.0f * kneeWidth);
            }
            return 0.0f;
        }
    }

    /** −120 dB: silence keeps a finite logarithm. */
    static constexpr float minimumLevel = 1.0e-6f;

    dsp::FeedforwardCompressor& detector;
    float envelope;
    const float threshold;
    const float slopeMinusOne;
    const float kneeWidth;
    const float makeUp;
    const float steadyDryTerm;
};
} // namespace tolvin::detail
