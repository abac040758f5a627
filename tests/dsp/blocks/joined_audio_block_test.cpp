/*
 * Checks that blocks from separate buffers join into one multichannel view without copying, by
 * comparing channel pointers with those of the sources. A stereo detector is first averaged into a
 * scratch buffer, while a mono one is joined directly.
 */
#include "dsp/blocks/joined_audio_block.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::detail::joinAudioBlocks;
using tolvin::detail::makeMonoDetectorBlock;

TEST (JoinedAudioBlock, ChannelsInOrderOverTheShorterLength)
{
    juce::AudioBuffer<float> audio (2, 16), gain (1, 10);
    // This view starts 3 samples in and holds 8, fewer than the gain's 10, so the joined length is
    // 8 and the offset of 3 must survive in the pointers.
    const auto audioBlock = juce::dsp::AudioBlock<float> (audio).getSubBlock (3, 8);
    const auto joined = joinAudioBlocks (audioBlock, juce::dsp::AudioBlock<float> (gain));
    const auto block = joined.getBlock();

    ASSERT_EQ (block.getNumChannels(), 3u);
    EXPECT_EQ (block.getNumSamples(), 8u);
    EXPECT_EQ (block.getChannelPointer (0), audio.getWritePointer (0) + 3);
    EXPECT_EQ (block.getChannelPointer (1), audio.getWritePointer (1) + 3);
    EXPECT_EQ (block.getChannelPointer (2), gain.getWritePointer (0));
}

TEST (JoinedAudioBlock, DetectorIsMadeMono)
{
    juce::AudioBuffer<float> audio (1, 4), stereo (2, 4), mono (1, 4), scratch (1, 8);
    for (int i = 0; i < 4; ++i)
    {
        stereo.setSample (0, i, static_cast<float> (i));
        stereo.setSample (1, i, 1.0f);
    }
    scratch.clear();

    const auto joinedStereo = makeMonoDetectorBlock (scratch, audio, stereo);
    const auto fromStereo = joinedStereo.getBlock();
    ASSERT_EQ (fromStereo.getNumChannels(), 2u);
    EXPECT_EQ (fromStereo.getNumSamples(), 4u);
    EXPECT_EQ (fromStereo.getChannelPointer (1), scratch.getReadPointer (0));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (fromStereo.getSample (1, static_cast<int> (i)), (static_cast<float> (i) + 1.0f) * 0.5f);
    // JUCE may treat a buffer flagged as cleared as silence, so writing the mix has to drop the
    // flag set by clear().
    EXPECT_FALSE (scratch.hasBeenCleared());

    const auto joinedMono = makeMonoDetectorBlock (scratch, audio, mono);
    const auto fromMono = joinedMono.getBlock();
    EXPECT_EQ (fromMono.getChannelPointer (1), mono.getReadPointer (0));
}
} // namespace
