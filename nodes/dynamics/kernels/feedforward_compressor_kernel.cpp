/*
 * Runs the shared kernel selection with a stage that only scales samples and holds no state, so a
 * fresh one per block suffices.
 */
#include "nodes/dynamics/kernels/feedforward_compressor_kernel.h"

namespace tolvin::detail
{
KernelChoice
FeedforwardCompressorKernel::dispatch (dsp::FeedforwardCompressor& detector,
                                       const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    Stage stage;
    return KernelDispatch<Stage>::dispatch (detector, stage, context);
}
} // namespace tolvin::detail
