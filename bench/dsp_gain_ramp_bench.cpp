// applyGainRamp against juce::SmoothedValue<float>::applyGain on a stereo
// block of 128 samples in place, with a steady gain ("moved" 0) or a target
// moved every block, so that a ramp of 0.01 s at 48 kHz is always under way
// ("moved" 1). Both work on one buffer, which every 64th block of either
// refills from the noise, so the samples stay normal. Goal: a ratio of 1.0 or
// less.
#include "bench/filter_comparison.h"
#include "dsp/blocks/gain_ramp.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int rampLength = 479;
constexpr tolvin::bench::MovedSetting gain { 0.8f, 1.25f };

/** The blocks' output buffer, refilled from their noise every 64th block. */
juce::AudioBuffer<float>& workingBuffer (tolvin::bench::StereoBlocks& blocks, int block)
{
    if (block % 64 == 0)
        blocks.output.makeCopyOf (blocks.input, true);
    return blocks.output;
}

void gainRamp (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    tolvin::bench::StereoBlocks blocks;

    tolvin::dsp::LinearRamp ours;
    ours.setRampLength (rampLength);
    ours.setCurrentAndTargetValue (gain.steady);
    juce::SmoothedValue<float> theirs;
    theirs.reset (rampLength);
    theirs.setCurrentAndTargetValue (gain.steady);
    int oursBlock = 0, theirsBlock = 0;

    tolvin::bench::compareInBatches (
        state, tolvin::bench::blocksPerBatch, "ours",
        [&]
        {
            auto& buffer = workingBuffer (blocks, oursBlock);
            ours.setTargetValue (gain.at (oursBlock++, moving));
            tolvin::dsp::applyGainRamp (ours, juce::dsp::AudioBlock<float> (buffer));
        },
        "JUCE",
        [&]
        {
            auto& buffer = workingBuffer (blocks, theirsBlock);
            theirs.setTargetValue (gain.at (theirsBlock++, moving));
            theirs.applyGain (buffer, buffer.getNumSamples());
        });
}
BENCHMARK (gainRamp)->ArgName ("moved")->Arg (0)->Arg (1);
} // namespace
