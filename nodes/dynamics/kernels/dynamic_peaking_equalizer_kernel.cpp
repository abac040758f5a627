/*
 * Binds the caller's bell section to the shared kernel selection; the stage holds the section by
 * reference, so its filter state carries over between blocks.
 */
#include "nodes/dynamics/kernels/dynamic_equalizer_kernels.h"

namespace tolvin::detail
{
KernelChoice DynamicPeakingEqualizerKernel::dispatch (dsp::FeedforwardCompressor& detector,
                                                      const juce::dsp::ProcessContextNonReplacing<float>& context,
                                                      dsp::SVF::PeakingEqualizer& filter) noexcept
{
    Stage stage { filter };
    return KernelDispatch<Stage>::dispatch (detector, stage, context);
}
} // namespace tolvin::detail
