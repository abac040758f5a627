// Our state-variable sections against JUCE's filters, stereo at 48 kHz in
// blocks of 128 samples: the resonant low-pass against
// juce::dsp::StateVariableTPTFilter<float>, the peaking and shelving sections
// against juce::dsp::IIR::Filter<float> (one per channel), steady and with a
// setting moved every block ("moved" 1). Each case reports per block "ours",
// "JUCE" and "ratio" (ours / JUCE; goals: 1.0 or less steady, 1.5 or less
// moved).
#include "bench/batch_comparison.h"
#include "dsp/blocks/svf_peaking_equalizer.h"
#include "dsp/blocks/svf_resonant_filter.h"
#include "dsp/blocks/svf_shelving_filter.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 128;
const juce::dsp::ProcessSpec spec { sampleRate, blockLength, 2 };

juce::AudioBuffer<float> noiseBuffer()
{
    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockLength; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

/** The cutoff of block n when moving: back and forth between two values. */
float cutoffAt (int block, bool moving)
{
    return moving && (block & 1) != 0 ? 1200.0f : 1000.0f;
}

void resonantLowPass (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    auto buffer = noiseBuffer();
    juce::dsp::AudioBlock<float> block (buffer);

    tolvin::dsp::SVF::ResonantLowPassFilter ours;
    ours.prepare (spec);
    juce::dsp::StateVariableTPTFilter<float> theirs;
    theirs.prepare (spec);
    theirs.setResonance (2.0f);
    ours.setQ (2.0f, true);
    int oursBlock = 0, theirsBlock = 0;

    tolvin::bench::compareInBatches (
        state, 200, "ours",
        [&]
        {
            ours.setCutoffFrequency (cutoffAt (oursBlock++, moving));
            ours.process (juce::dsp::ProcessContextReplacing<float> (block));
        },
        "JUCE",
        [&]
        {
            theirs.setCutoffFrequency (cutoffAt (theirsBlock++, moving));
            theirs.process (juce::dsp::ProcessContextReplacing<float> (block));
        });
}
BENCHMARK (resonantLowPass)->ArgName ("moved")->Arg (0)->Arg (1);

/** JUCE's biquads for both channels, coefficients remade when moved. */
template <typename MakeCoefficients>
void compareWithBiquads (benchmark::State& state, auto& ours, auto&& setOurs, MakeCoefficients&& makeCoefficients)
{
    const bool moving = state.range (0) != 0;
    auto buffer = noiseBuffer();
    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::IIR::Filter<float> left, right;
    left.coefficients = right.coefficients = makeCoefficients (cutoffAt (0, false));
    for (auto* filter : { &left, &right })
        filter->prepare ({ sampleRate, blockLength, 1 });
    int oursBlock = 0, theirsBlock = 0;

    tolvin::bench::compareInBatches (
        state, 200, "ours",
        [&]
        {
            setOurs (cutoffAt (oursBlock++, moving));
            ours.process (juce::dsp::ProcessContextReplacing<float> (block));
        },
        "JUCE",
        [&]
        {
            if (moving)
                *left.coefficients = *makeCoefficients (cutoffAt (theirsBlock++, moving));
            auto leftBlock = block.getSingleChannelBlock (0);
            auto rightBlock = block.getSingleChannelBlock (1);
            left.process (juce::dsp::ProcessContextReplacing<float> (leftBlock));
            right.process (juce::dsp::ProcessContextReplacing<float> (rightBlock));
        });
}

void peaking (benchmark::State& state)
{
    tolvin::dsp::SVF::PeakingEqualizer ours;
    ours.prepare (spec);
    ours.setGainDecibels (6.0f, true);
    compareWithBiquads (
        state, ours, [&] (float cutoff) { ours.setCutoffFrequency (cutoff); },
        [] (float cutoff)
        { return juce::dsp::IIR::Coefficients<float>::makePeakFilter (sampleRate, cutoff, 0.5f, 2.0f); });
}
BENCHMARK (peaking)->ArgName ("moved")->Arg (0)->Arg (1);

void shelving (benchmark::State& state)
{
    tolvin::dsp::SVF::ShelvingFilter ours;
    ours.prepare (spec);
    ours.setGainDecibels (-6.0f, true);
    compareWithBiquads (
        state, ours, [&] (float cutoff) { ours.setCutoffFrequency (cutoff); },
        [] (float cutoff)
        { return juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, cutoff, 0.70710677f, 2.0f); });
}
BENCHMARK (shelving)->ArgName ("moved")->Arg (0)->Arg (1);
} // namespace
