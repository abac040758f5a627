#pragma once

#include "dsp/blocks/fir_filter.h"

#include <array>
#include <span>

namespace tolvin::dsp
{
/** One stage of a half-band oversampler: the stage's lowpass split into two
    polyphase branches, branch 0 holding the even-indexed taps and branch 1
    the odd-indexed ones. The branch holding the centre tap of a half-band
    design has one significant tap and runs as a delayed gain. */
struct HalfBandStage
{
    /** Splits the taps between the branches, each multiplied by `scale` (2 on
        the way up, where every second input sample is an inserted zero, 1 on
        the way down), and sets both branches' coefficients. Allocates. */
    void setCoefficients (std::span<const float> taps, float scale);

    /** Zeroes both branches' convolution histories. */
    void clearState() noexcept;

    /** Zeroes every history of both branches, the delay lines included. */
    void reset() noexcept;

    /** The stage's delay in samples of its fast side: half its filter's order. */
    float getDelayAtFastRate() const noexcept;

    std::array<FIRFilter, 2> branches;
};

/** Which end of a chain of stages comes first: the way up starts at the base
    rate, the way down at the highest rate. */
enum class HalfBandChainOrder
{
    lowestRateFirst,
    highestRateFirst
};

/** The delay of a chain of stages in samples of its highest rate: each
    stage's delay at its fast side scaled by that side's ratio to the highest
    rate. The same filters give the same delay in either order. */
float getHalfBandChainLatency (std::span<const HalfBandStage> stages, HalfBandChainOrder order) noexcept;
} // namespace tolvin::dsp
