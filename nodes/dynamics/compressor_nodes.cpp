/*
 * Runs the two compressor nodes. The base sets up the shared parameters, and each derived node
 * adds its ports and its own level control, then calls updateShared from its update. Every block
 * first hands the parameter values to the detector, then views the audio and gain outputs as one
 * block that is filled in a single pass.
 */
#include "nodes/dynamics/compressor_nodes.h"

#include "dsp/blocks/joined_audio_block.h"
#include "nodes/dynamics/kernels/feedforward_compressor_kernel.h"

#include <algorithm>

#include <array>

namespace tolvin
{
namespace
{
    constexpr double maximumTime = 10.0;
    // 0.2 and 0.1 as single precision holds them, widened.
    constexpr double defaultAttackTime = 0.2f, defaultReleaseTime = 0.1f;
    constexpr double gainLimit = 60.0;
    constexpr double maximumKneeWidth = 80.0;
} // namespace

template <typename Detector>
CompressorBase<Detector>::CompressorBase (const DataTree& tree)
    : attackTime (ids::attackTime, 0.0, maximumTime, tree, defaultAttackTime),
      releaseTime (ids::releaseTime, 0.0, maximumTime, tree, defaultReleaseTime),
      slope (ids::slope, -1.0, 1.0, tree, 0.5), kneeWidth (ids::kneeWidth, 0.0, maximumKneeWidth, tree, 0.0),
      makeUpGain (ids::makeUpGain, -gainLimit, gainLimit, tree, 0.0), dryGain (ids::dryGain, 0.0, 1.0, tree, 0.0),
      autoMakeUpGainEnabled (ids::autoMakeUpGainEnabled, 0, 1, tree, 0),
      levelDetectorMode (ids::levelDetectorMode, { dynamics_choices::peak, dynamics_choices::rms }, tree,
                         dynamics_choices::peak),
      configuration (ids::configuration, { dynamics_choices::returnToZero, dynamics_choices::logDomain }, tree,
                     dynamics_choices::returnToZero)
{
    // The base constructor runs first, so these ports are added before those of the derived node.
    addPorts (attackTime, releaseTime, slope, kneeWidth, makeUpGain, dryGain, audioOut, gainOut);
}

template <typename Detector>
void CompressorBase<Detector>::updateShared (bool atBlockEnd) noexcept
{
    compressor.setAttackTime (read (attackTime, atBlockEnd));
    compressor.setReleaseTime (read (releaseTime, atBlockEnd));
    compressor.setSlope (read (slope, atBlockEnd));
    compressor.setKneeWidth (read (kneeWidth, atBlockEnd));
    compressor.setMakeUpGain (read (makeUpGain, atBlockEnd));
    compressor.setDryGain (read (dryGain, atBlockEnd));
    compressor.setAutoMakeUpGainEnabled (autoMakeUpGainEnabled.getValue() != 0);
    // Safe to call on every block: an equal value does nothing, while a new one resets the
    // detector's running state, so switching either choice restarts the envelope.
    compressor.setLevelDetectorMode (levelDetectorMode.getIndex());
    compressor.setConfiguration (configuration.getIndex());
}

// The members are defined in this file alone, so both detectors are instantiated here for other
// files to link against. This has to come after the definitions, as only members defined by then
// are instantiated.
template class CompressorBase<dsp::FeedforwardCompressor>;
template class CompressorBase<dsp::FeedbackCompressor>;

FeedforwardCompressorBase::FeedforwardCompressorBase (const DataTree& tree)
    : CompressorBase (tree), threshold (ids::threshold, -60.0, 0.0, tree, 0.0),
      sidechainEnabled (ids::sidechainEnabled, 0, 1, tree, 0)
{
    addPorts (audioIn, sidechain, threshold);
}

void FeedforwardCompressorBase::prepare (double sampleRate, int maxBlockSize)
{
    // Sized here for the largest block, so that processBlock needs no allocation for the
    // sidechain's mean.
    scratchBuffer.setSize (1, maxBlockSize);
    compressor.prepare ({ sampleRate, static_cast<juce::uint32> (maxBlockSize), 2 });
}

void FeedforwardCompressorBase::update (bool atBlockEnd) noexcept
{
    compressor.setThreshold (read (threshold, atBlockEnd));
    updateShared (atBlockEnd);
}

void FeedforwardCompressorBase::processBlock (const BlockContext&)
{
    compressor.setSidechainEnabled (sidechainEnabled.getValue() != 0);
    update (true);

    // The gain output joins the audio channels in one block, so a stereo node has three output
    // channels.
    const auto joined = detail::joinAudioBlocks (audioOut.getWriteBlock(), gainOut.getWriteBlock());
    auto output = joined.getBlock();
    const auto n = output.getNumSamples();
    const auto outputChannels = audioOut.getNumChannels();

    // The audio channels of the output's layout (a mono input twice for a
    // stereo output), then the sidechain's one channel.
    std::array<const float*, 3> channels {};
    const auto inputChannels = audioIn.getNumChannels();
    // The smaller index repeats the last input channel when the output is wider: with a mono input
    // and a stereo sidechain, c = 0 and c = 1 both read channel 0. The input needs at least one
    // channel, as the subtraction is unsigned.
    for (std::size_t c = 0; c < outputChannels; ++c)
        channels[c] = audioIn.getReadPointer (std::min (c, inputChannels - 1));
    // A mono sidechain is passed on without a copy; any other channel count is treated as stereo.
    if (sidechain.getNumChannels() == 1)
    {
        channels[outputChannels] = sidechain.getReadPointer (0);
    }
    else
    {
        auto* mean = scratchBuffer.getWritePointer (0);
        juce::FloatVectorOperations::add (mean, sidechain.getReadPointer (0), sidechain.getReadPointer (1),
                                          static_cast<int> (n));
        // Halving the sum keeps the level of two equal channels: 0.5 and 0.5 give 0.5, where the
        // bare sum would be 1.
        juce::FloatVectorOperations::multiply (mean, 0.5f, static_cast<int> (n));
        channels[outputChannels] = mean;
    }

    // The sidechain counts as one more channel, two in all for a mono output and three for a
    // stereo one, which fills the array. It is passed along even when sidechainEnabled is 0, so
    // the layout does not depend on that switch.
    const juce::dsp::AudioBlock<const float> input (channels.data(), outputChannels + 1, n);
    detail::FeedforwardCompressorKernel::dispatch (compressor, { input, output });
}

FeedbackCompressorBase::FeedbackCompressorBase (const DataTree& tree)
    : CompressorBase (tree), preGain (ids::preGain, -gainLimit, gainLimit, tree, 0.0)
{
    addPorts (audioIn, preGain);
}

void FeedbackCompressorBase::prepare (double sampleRate, int maxBlockSize)
{
    compressor.prepare ({ sampleRate, static_cast<juce::uint32> (maxBlockSize), 2 });
}

void FeedbackCompressorBase::update (bool atBlockEnd) noexcept
{
    compressor.setPreGain (read (preGain, atBlockEnd));
    updateShared (atBlockEnd);
}

void FeedbackCompressorBase::processBlock (const BlockContext&)
{
    update (true);
    const auto joined = detail::joinAudioBlocks (audioOut.getWriteBlock(), gainOut.getWriteBlock());
    auto output = joined.getBlock();
    // The input has no extra channel here, unlike the feedforward node's: only the output carries
    // one more, for the gain.
    compressor.process ({ audioIn.getReadBlock(), output });
}
} // namespace tolvin
