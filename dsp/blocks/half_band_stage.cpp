/*
 * Splits a filter's taps between two branches and works out the delay that follows from their
 * number. The latency functions read the branches' coefficient counts, so a stage needs its
 * coefficients set before its delay means anything.
 */
#include "dsp/blocks/half_band_stage.h"

#include <cmath>

namespace tolvin::dsp
{
void HalfBandStage::setCoefficients (std::span<const float> taps, float scale)
{
    // Five taps give branch 0 taps 0, 2 and 4, and branch 1 taps 1 and 3.
    for (std::size_t b = 0; b < branches.size(); ++b)
    {
        auto& branch = branches[b];
        branch.coefficients.clear();
        for (auto i = b; i < taps.size(); i += 2)
            branch.coefficients.push_back (taps[i] * scale);
        branch.setCoefficients();
    }
}

void HalfBandStage::clearState() noexcept
{
    for (auto& branch : branches)
        branch.clearState();
}

void HalfBandStage::reset() noexcept
{
    for (auto& branch : branches)
    {
        branch.clearState();
        branch.clearDelayLines();
    }
}

float HalfBandStage::getDelayAtFastRate() const noexcept
{
    const auto numTaps =
        static_cast<float> (branches[0].getNumCoefficients()) + static_cast<float> (branches[1].getNumCoefficients());
    return (numTaps - 1.0f) * 0.5f;
}

float getHalfBandChainLatency (std::span<const HalfBandStage> stages, HalfBandChainOrder order) noexcept
{
    const auto numStages = static_cast<int> (stages.size());
    float latency = 0.0f;
    for (int s = 0; s < numStages; ++s)
    {
        // Each step below the highest rate doubles a delay: on the way up, two stages of delay 3
        // give 3 × 2 + 3 = 9.
        const auto stepsBelowHighest = order == HalfBandChainOrder::lowestRateFirst ? numStages - 1 - s : s;
        latency += std::ldexp (stages[static_cast<std::size_t> (s)].getDelayAtFastRate(), stepsBelowHighest);
    }
    return latency;
}
} // namespace tolvin::dsp
