#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tolvin::detail
{
/** The channels of two audio blocks presented as one block (the first
    block's channels, then the second's), as long as the shorter of the two.
    Holds the channel pointers itself, so the block it gives lives as long as
    it does. At most three channels in all. */
class JoinedAudioBlock
{
public:
    static constexpr std::size_t maximumChannels = 3;

    JoinedAudioBlock (const juce::dsp::AudioBlock<float>& first, const juce::dsp::AudioBlock<float>& second) noexcept;

    JoinedAudioBlock (const JoinedAudioBlock&) = delete;
    JoinedAudioBlock& operator= (const JoinedAudioBlock&) = delete;

    /** The joined block, start 0; it points into this object, so a
        temporary gives none. */
    juce::dsp::AudioBlock<float> getBlock() const& noexcept { return { channels.data(), numChannels, numSamples }; }
    juce::dsp::AudioBlock<float> getBlock() const&& = delete;

private:
    std::array<float*, maximumChannels> channels {};
    std::size_t numChannels = 0;
    std::size_t numSamples = 0;
};

/** Joins the two blocks' channels; see JoinedAudioBlock. */
inline JoinedAudioBlock joinAudioBlocks (const juce::dsp::AudioBlock<float>& first,
                                         const juce::dsp::AudioBlock<float>& second) noexcept
{
    return { first, second };
}

/** The audio block followed by one detector channel: the detector itself
    when mono, else the mean of its two channels, written into channel 0 of
    scratch (which must hold the detector's length and is then marked as
    holding data). Allocation-free. */
JoinedAudioBlock makeMonoDetectorBlock (juce::AudioBuffer<float>& scratch, const juce::dsp::AudioBlock<float>& first,
                                        const juce::dsp::AudioBlock<float>& detector) noexcept;
} // namespace tolvin::detail
