/*
 * Runs the shared kernel selection on the caller's shelving section, with the shelf side fixed at
 * compile time.
 */
#include "nodes/dynamics/kernels/dynamic_equalizer_kernels.h"

namespace tolvin::detail
{
template <typename Shelf>
KernelChoice DynamicShelvingFilterKernel<Shelf>::dispatch (dsp::FeedforwardCompressor& detector,
                                                           const juce::dsp::ProcessContextNonReplacing<float>& context,
                                                           dsp::SVF::ShelvingFilter& filter) noexcept
{
    Stage stage { filter };
    return KernelDispatch<Stage>::dispatch (detector, stage, context);
}

// The template's body is visible only here, so the header's extern declarations need these two
// instantiations to link.
template struct DynamicShelvingFilterKernel<LowShelf>;
template struct DynamicShelvingFilterKernel<HighShelf>;
} // namespace tolvin::detail
