#pragma once

// What the DSP benchmarks that race our filters against JUCE's share: stereo
// noise at 48 kHz in blocks of 128 samples, filtered from one input block
// into another output block (so the samples stay the same noise however long
// the benchmark runs), both sides on the same blocks (where a buffer lies in
// memory alone can move a short loop's time by a third), and a setting that
// is either steady or moved every block. Each case reports per block "ours",
// "JUCE" and "ratio".
#include "bench/batch_comparison.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <utility>
#include <vector>

namespace tolvin::bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 128;
inline const juce::dsp::ProcessSpec stereoSpec { sampleRate, blockLength, 2 };

/** Blocks run per batch of each side. */
constexpr int blocksPerBatch = 200;

/** A stereo block of uniform noise in [-1, 1) and an output block beside it. */
class StereoBlocks
{
public:
    StereoBlocks() : input (2, blockLength), output (2, blockLength)
    {
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        output.clear();
    }

    /** From the noise into the output block. */
    juce::dsp::ProcessContextNonReplacing<float> context() { return { inputBlock, outputBlock }; }

    /** The same for one channel. */
    juce::dsp::ProcessContextNonReplacing<float> channelContext (int channel)
    {
        return { inputChannels[static_cast<std::size_t> (channel)],
                 outputChannels[static_cast<std::size_t> (channel)] };
    }

    juce::AudioBuffer<float> input, output;

private:
    juce::dsp::AudioBlock<const float> inputBlock { input };
    juce::dsp::AudioBlock<float> outputBlock { output };
    std::array<juce::dsp::AudioBlock<const float>, 2> inputChannels { inputBlock.getSingleChannelBlock (0),
                                                                      inputBlock.getSingleChannelBlock (1) };
    std::array<juce::dsp::AudioBlock<float>, 2> outputChannels { outputBlock.getSingleChannelBlock (0),
                                                                 outputBlock.getSingleChannelBlock (1) };
};

/** The setting of a block: always `steady`, or when moving `steady` and
    `moved` in turn. */
struct MovedSetting
{
    float steady;
    float moved;

    float at (int block, bool moving) const noexcept { return moving && (block & 1) != 0 ? moved : steady; }
};

/** Races ours against a cascade of juce::dsp::IIR::Filter<float> per channel
    (the two channels share each stage's coefficients, as JUCE users do),
    with the benchmark's argument "moved" choosing a steady setting (0) or one
    moved every block (1). Ours takes (setting, context) for each block and
    sets the setting as a node would, unchanged or not; JUCE's stages get the
    coefficients of design (setting), a ReferenceCountedArray of
    juce::dsp::IIR::Coefficients<float>, made afresh only when it moves. */
template <typename Ours, typename Design>
void compareWithIirFilters (benchmark::State& state, MovedSetting setting, Ours&& ours, Design&& design)
{
    const bool moving = state.range (0) != 0;
    StereoBlocks blocks;

    const auto stages = design (setting.at (0, false));
    std::vector<std::array<juce::dsp::IIR::Filter<float>, 2>> theirs (static_cast<std::size_t> (stages.size()));
    for (std::size_t k = 0; k < theirs.size(); ++k)
        for (auto& filter : theirs[k])
        {
            filter.coefficients = stages[static_cast<int> (k)];
            filter.prepare ({ sampleRate, blockLength, 1 });
        }

    int oursBlock = 0, theirsBlock = 0;
    compareInBatches (
        state, blocksPerBatch, "ours", [&] { ours (setting.at (oursBlock++, moving), blocks.context()); }, "JUCE",
        [&]
        {
            if (moving)
            {
                const auto moved = design (setting.at (theirsBlock++, moving));
                for (std::size_t k = 0; k < theirs.size(); ++k)
                    *theirs[k][0].coefficients = *moved[static_cast<int> (k)];
            }
            for (int c = 0; c < 2; ++c)
            {
                auto context = blocks.channelContext (c);
                theirs.front()[static_cast<std::size_t> (c)].process (context);
                const juce::dsp::ProcessContextReplacing<float> inPlace (context.getOutputBlock());
                for (std::size_t k = 1; k < theirs.size(); ++k)
                    theirs[k][static_cast<std::size_t> (c)].process (inPlace);
            }
        });
}

/** One stage's coefficients as the array compareWithIirFilters takes. */
inline juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>
oneStage (juce::dsp::IIR::Coefficients<float>::Ptr coefficients)
{
    juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>> stages;
    stages.add (std::move (coefficients));
    return stages;
}
} // namespace tolvin::bench
