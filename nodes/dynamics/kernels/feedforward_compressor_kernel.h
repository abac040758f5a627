#pragma once

#include "nodes/dynamics/kernels/kernel_dispatch.h"

namespace tolvin::detail
{
/** The compressor's kernels: every audio sample times the signal gain. */
struct FeedforwardCompressorKernel
{
    /** Runs the instance the block's settings pick over the block; returns
        the choice it ran. */
    static KernelChoice dispatch (dsp::FeedforwardCompressor& detector,
                                  const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    /** The output stage: the input scaled. */
    struct Stage
    {
        float mono (float x, float gain) const noexcept { return x * gain; }
        std::pair<float, float> stereo (float left, float right, float gain) const noexcept
        {
            return { left * gain, right * gain };
        }
    };
};
} // namespace tolvin::detail
