/*
 * Turns one block's channel counts and the detector's settings into the flags that select a kernel
 * instance.
 */
#include "nodes/dynamics/kernels/kernel_dispatch.h"

namespace tolvin::detail
{
KernelChoice chooseKernel (const dsp::FeedforwardCompressor& detector,
                           const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    const auto& input = context.getInputBlock();
    const auto& output = context.getOutputBlock();

    KernelChoice choice;
    choice.stereo = output.getNumChannels() == 3;
    const std::size_t withSidechain = choice.stereo ? 3 : 2;
    const auto carriesSidechain = input.getNumChannels() == withSidechain;
    // A stereo input of three channels with the sidechain off is narrowed to two.
    choice.input = carriesSidechain && ! detector.sidechainEnabled
                       ? input.getSubsetChannelBlock (0, input.getNumChannels() - 1)
                       : input;
    // Compared after the narrowing: a shared three-channel buffer with its sidechain off has two
    // channels against three, so it counts as separate.
    choice.inPlace = sameAudioBlock (choice.input, output);
    choice.sidechainPresent = detector.sidechainEnabled && carriesSidechain;
    choice.autoMakeUp = detector.autoMakeUpGainEnabled;
    choice.rms = detector.levelDetectorMode == dsp::FeedforwardCompressor::rms;
    choice.returnToZero = detector.configuration == dsp::FeedforwardCompressor::returnToZero;
    // Only a width of exactly 0 takes the hard knee.
    choice.hardKnee = detector.kneeWidth == 0.0f;
    choice.dryGainRamp = detector.isDryGainRamping();
    return choice;
}
} // namespace tolvin::detail
