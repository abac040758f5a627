/*
 * Gathers the channel pointers of two blocks into one view without copying samples; only a stereo
 * detector is first mixed down, into scratch. The result refers to the callers' memory, so the
 * sources, and scratch when it is used, must outlive it.
 */
#include "dsp/blocks/joined_audio_block.h"

#include <algorithm>

namespace tolvin::detail
{
JoinedAudioBlock::JoinedAudioBlock (const juce::dsp::AudioBlock<float>& first,
                                    const juce::dsp::AudioBlock<float>& second) noexcept
    : numChannels (first.getNumChannels() + second.getNumChannels()),
      numSamples (std::min (first.getNumSamples(), second.getNumSamples()))
{
    jassert (numChannels <= maximumChannels);
    std::size_t c = 0;
    for (const auto* block : { &first, &second })
        for (std::size_t ch = 0; ch < block->getNumChannels() && c < maximumChannels; ++ch)
            channels[c++] = block->getChannelPointer (ch);
    // The count becomes that of the pointers stored: 2 + 2 channels would leave 3, which keeps the
    // view within the array.
    numChannels = c;
}

JoinedAudioBlock makeMonoDetectorBlock (juce::AudioBuffer<float>& scratch, const juce::dsp::AudioBlock<float>& first,
                                        const juce::dsp::AudioBlock<float>& detector) noexcept
{
    if (detector.getNumChannels() == 1)
        return { first, detector };

    const auto length = detector.getNumSamples();
    jassert (static_cast<std::size_t> (scratch.getNumSamples()) >= length);
    auto* mono = scratch.getWritePointer (0);
    const auto* left = detector.getChannelPointer (0);
    const auto* right = detector.getChannelPointer (1);
    for (std::size_t i = 0; i < length; ++i)
        mono[i] = (left[i] + right[i]) * 0.5f;

    // Scratch may be longer than the detector, so the sub-block cuts it to the samples just
    // written.
    return { first, juce::dsp::AudioBlock<float> (scratch).getSingleChannelBlock (0).getSubBlock (0, length) };
}
} // namespace tolvin::detail
