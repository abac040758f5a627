#pragma once

#include "dsp/blocks/svf_peaking_equalizer.h"
#include "dsp/blocks/svf_shelving_filter.h"
#include "nodes/dynamics/kernels/kernel_dispatch.h"

namespace tolvin::detail
{
/** The dynamic peaking equaliser's kernels: the signal gain is the bell's
    gain at its centre, given to the section sample by sample. */
struct DynamicPeakingEqualizerKernel
{
    /** Runs the instance the block's settings pick through the section;
        returns the choice it ran. */
    static KernelChoice dispatch (dsp::FeedforwardCompressor& detector,
                                  const juce::dsp::ProcessContextNonReplacing<float>& context,
                                  dsp::SVF::PeakingEqualizer& filter) noexcept;

    /** The output stage: the section's mono and stereo ticks with one gain. */
    struct Stage
    {
        float mono (float x, float gain) noexcept { return filter.processSampleWithGain (x, gain); }
        std::pair<float, float> stereo (float left, float right, float gain) noexcept
        {
            return filter.processStereoSampleWithGain ({ left, right }, gain);
        }

        dsp::SVF::PeakingEqualizer& filter;
    };
};

/** The shelf word of the shelving kernels: which side of the cutoff takes the signal gain. */
struct LowShelf
{
    static constexpr bool below = true;
};
struct HighShelf
{
    static constexpr bool below = false;
};

/** The dynamic shelving filter's kernels for one shelf: the signal gain on
    the shelf's side of the cutoff, unity on the other. */
template <typename Shelf>
struct DynamicShelvingFilterKernel
{
    static KernelChoice dispatch (dsp::FeedforwardCompressor& detector,
                                  const juce::dsp::ProcessContextNonReplacing<float>& context,
                                  dsp::SVF::ShelvingFilter& filter) noexcept;

    /** The output stage: the section's ticks with the gains below and above the cutoff. */
    struct Stage
    {
        float mono (float x, float gain) noexcept
        {
            return Shelf::below ? filter.processSampleWithGains (x, gain, 1.0f)
                                : filter.processSampleWithGains (x, 1.0f, gain);
        }
        std::pair<float, float> stereo (float left, float right, float gain) noexcept
        {
            return Shelf::below ? filter.processStereoSampleWithGains ({ left, right }, gain, 1.0f)
                                : filter.processStereoSampleWithGains ({ left, right }, 1.0f, gain);
        }

        dsp::SVF::ShelvingFilter& filter;
    };
};

extern template struct DynamicShelvingFilterKernel<LowShelf>;
extern template struct DynamicShelvingFilterKernel<HighShelf>;
} // namespace tolvin::detail
