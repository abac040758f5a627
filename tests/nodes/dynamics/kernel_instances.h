/*
 * Holds the specialised kernels of a dynamics family to the reference loop, bit for bit. The loop
 * index is read as seven setting bits; they configure a detector, which is then copied together
 * with the filter section so that both sides start from one state. Each block feeds the same noise
 * to both, runs dispatch on one copy and referenceBlock on the other, and compares outputs and
 * envelope. The states run on across blocks, so an error in one block can also show in the next.
 */
#pragma once

#include "nodes/dynamics/kernels/kernel_dispatch.h"
#include "tests/nodes/dynamics/kernel_reference.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace tolvin::test
{
/** Runs every one of a family's 128 instances, by way of its dispatch, on
    random settings and noise over a few blocks, beside the plain reference
    loop on a copy of the same detector and section, and expects the same
    bits and the instance the words name. Section is the family's copyable
    filter state; dispatch (detector, section, context) runs the family;
    stageOf (section) gives the reference's output stage over a section. */
template <typename Section, typename Dispatch, typename StageOf>
void expectEveryInstanceMatchesTheReference (const Section& initialSection, Dispatch&& dispatch, StageOf&& stageOf)
{
    constexpr std::size_t blockLength = 48;
    constexpr int numBlocks = 4;
    // One generator serves all instances, so an added or removed draw changes the settings and
    // noise of everything after it.
    std::mt19937 random (51);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::normal_distribution<float> noise (0.0f, 0.5f);

    for (int index = 0; index < 128; ++index)
    {
        SCOPED_TRACE (testing::Message() << "instance " << index);
        // The bits must match the numbering that choice.index() reports: index 37 is 32 + 4 + 1,
        // so stereo, returnToZero and dryRamp, out of place.
        const bool inPlace = (index & 64) != 0, stereo = (index & 32) != 0, autoMakeUp = (index & 16) != 0;
        const bool rms = (index & 8) != 0, returnToZero = (index & 4) != 0, hardKnee = (index & 2) != 0;
        const bool dryRamp = (index & 1) != 0;

        dsp::FeedforwardCompressor detector;
        detector.prepare ({ 48000.0, 128, 2 });
        detector.setThreshold (-40.0f * unit (random));
        detector.setSlope (2.0f * unit (random) - 1.0f);
        detector.setAttackTime (0.005f * unit (random));
        detector.setReleaseTime (0.05f * unit (random));
        // A soft knee stays at 0.5 or more, as a width of 0 is the hard one.
        detector.setKneeWidth (hardKnee ? 0.0f : 0.5f + 20.0f * unit (random));
        detector.setMakeUpGain (12.0f * unit (random) - 6.0f);
        detector.setAutoMakeUpGainEnabled (autoMakeUp);
        detector.setLevelDetectorMode (rms ? 1 : 0);
        detector.setConfiguration (returnToZero ? 0 : 1);
        detector.setDryGain (unit (random));
        // Without the dryRamp bit the gain must be settled before the first block: referenceBlock
        // reads isRamping() to choose its path.
        detector.dryGain.value.reset();
        // In place needs the sidechain on and present: it is then gainOut's channel.
        const bool carriesSidechain = inPlace || unit (random) < 0.5f;
        // Drawn apart from carriesSidechain, so out of place a channel may come while the
        // sidechain is off, or the reverse; the reference then detects on the audio.
        detector.setSidechainEnabled (inPlace || unit (random) < 0.5f);

        const std::size_t audioChannels = stereo ? 2 : 1;
        const std::size_t inputChannels = audioChannels + (carriesSidechain ? 1 : 0);
        const std::size_t outputChannels = audioChannels + 1;
        // Outputs come first, then inputs: stereo with a sidechain has outputs in 0 to 2 and
        // inputs in 3 to 5.
        std::vector<std::vector<float>> ours (outputChannels + inputChannels, std::vector<float> (blockLength));
        auto theirs = ours;
        auto ourSection = initialSection, theirSection = initialSection;
        auto theirDetector = detector;

        for (int block = 0; block < numBlocks; ++block)
        {
            if (dryRamp)
            {
                const auto target = unit (random);
                detector.setDryGain (target);
                theirDetector.setDryGain (target);
            }
            for (auto* buffers : { &ours, &theirs })
                for (auto& channel : *buffers)
                    channel.assign (blockLength, 0.0f);
            for (std::size_t c = 0; c < inputChannels; ++c)
                for (std::size_t i = 0; i < blockLength; ++i)
                    ours[outputChannels + c][i] = theirs[outputChannels + c][i] = noise (random);
            // The channel counts agree here, since carriesSidechain is true: both are
            // audioChannels + 1.
            if (inPlace)
                for (std::size_t c = 0; c < outputChannels; ++c)
                    ours[c] = theirs[c] = ours[outputChannels + c];

            const auto pointers = [&] (std::vector<std::vector<float>>& buffers, std::size_t first, std::size_t count)
            {
                std::array<float*, 3> channels {};
                for (std::size_t c = 0; c < count; ++c)
                    channels[c] = buffers[first + c].data();
                return channels;
            };
            auto ourOutput = pointers (ours, 0, outputChannels);
            // Copying the pointers, not the samples, puts input and output in the same memory.
            auto ourInput = inPlace ? ourOutput : pointers (ours, outputChannels, inputChannels);
            // An AudioBlock refers to the pointer array without copying it, so the arrays must
            // outlive the blocks.
            juce::dsp::AudioBlock<float> outputBlock (ourOutput.data(), outputChannels, blockLength);
            const juce::dsp::AudioBlock<float> inputBlock (ourInput.data(), inPlace ? outputChannels : inputChannels,
                                                           blockLength);
            const auto choice =
                dispatch (detector, ourSection, juce::dsp::ProcessContextNonReplacing<float> (inputBlock, outputBlock));
            EXPECT_EQ (choice.index(), index);

            auto theirOutput = pointers (theirs, 0, outputChannels);
            auto theirInput = inPlace ? theirOutput : pointers (theirs, outputChannels, inputChannels);
            auto stage = stageOf (theirSection);
            referenceBlock (theirDetector, stage, theirInput.data(), inPlace ? outputChannels : inputChannels,
                            theirOutput.data(), outputChannels, blockLength);

            // memcmp tells 0 from -0 and accepts equal NaN bits, unlike ==. A failed ASSERT leaves
            // the function, so later instances do not run.
            for (std::size_t c = 0; c < outputChannels; ++c)
                ASSERT_EQ (std::memcmp (ours[c].data(), theirs[c].data(), blockLength * sizeof (float)), 0)
                    << "channel " << c << ", block " << block;
            ASSERT_EQ (detector.envelope, theirDetector.envelope);
        }
    }
}
} // namespace tolvin::test
