// Our state-variable sections against JUCE's filters (bench/filter_comparison.h):
// the resonant low-pass against juce::dsp::StateVariableTPTFilter<float>, the
// peaking and shelving sections against juce::dsp::IIR::Filter<float> (one
// per channel), steady and with the cutoff moved every block ("moved" 1).
// Goals: a ratio of 1.0 or less steady, 1.5 or less moved.
#include "bench/filter_comparison.h"
#include "dsp/blocks/svf_peaking_equalizer.h"
#include "dsp/blocks/svf_resonant_filter.h"
#include "dsp/blocks/svf_shelving_filter.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using tolvin::bench::MovedSetting;
using tolvin::bench::sampleRate;

// Shared by the three benchmarks, so their sections all work at the same cutoffs.
constexpr MovedSetting cutoff { 1000.0f, 1200.0f };

// Compares whole blocks including the call to the cutoff setter, which both sides make for each
// block even when the cutoff is steady.
void resonantLowPass (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    tolvin::bench::StereoBlocks blocks;

    tolvin::dsp::SVF::ResonantLowPassFilter ours;
    ours.prepare (tolvin::bench::stereoSpec);
    ours.setQ (2.0f, true);
    // JUCE's filter starts out as a low-pass, so no type is set; its resonance gets the same 2.0
    // as our Q.
    juce::dsp::StateVariableTPTFilter<float> theirs;
    theirs.prepare (tolvin::bench::stereoSpec);
    theirs.setResonance (2.0f);
    // One counter per side: the batches run in turns, and a shared counter would give the two
    // sides different blocks of the cutoff sequence.
    int oursBlock = 0, theirsBlock = 0;

    tolvin::bench::compareInBatches (
        state, tolvin::bench::blocksPerBatch, "ours",
        [&]
        {
            ours.setCutoffFrequency (cutoff.at (oursBlock++, moving));
            ours.process (blocks.context());
        },
        "JUCE",
        [&]
        {
            theirs.setCutoffFrequency (cutoff.at (theirsBlock++, moving));
            theirs.process (blocks.context());
        });
}
BENCHMARK (resonantLowPass)->ArgName ("moved")->Arg (0)->Arg (1);

/** Ours moves by its unforced cutoff setter, JUCE's by the stage design gives. */
template <typename Section, typename Design>
void compareCutoffMoves (benchmark::State& state, Section& ours, Design&& design)
{
    // Takes ours by reference, so the gain the caller set and the filter's state last through all
    // blocks. The cutoff is set before each block is processed, steady or not.
    tolvin::bench::compareWithIirFilters (
        state, cutoff,
        [&] (float frequency, const auto& context)
        {
            ours.setCutoffFrequency (frequency);
            ours.process (context);
        },
        design);
}

// The gain is set once, ahead of the timing, so the cutoff is the one setting that moves.
void peaking (benchmark::State& state)
{
    tolvin::dsp::SVF::PeakingEqualizer ours;
    ours.prepare (tolvin::bench::stereoSpec);
    ours.setGainDecibels (6.0f, true);
    compareCutoffMoves (state, ours,
                        [] (float frequency)
                        {
                            // JUCE takes the gain as a factor rather than in decibels: 6 dB is
                            // 10^(6 / 20), about 1.995, hence the 2.0.
                            return tolvin::bench::oneStage (juce::dsp::IIR::Coefficients<float>::makePeakFilter (
                                sampleRate, frequency, 0.5f, 2.0f));
                        });
}
BENCHMARK (peaking)->ArgName ("moved")->Arg (0)->Arg (1);

// As in peaking, one section of ours handles the stereo block and only its cutoff moves; the gain
// stays as set here.
void shelving (benchmark::State& state)
{
    tolvin::dsp::SVF::ShelvingFilter ours;
    ours.prepare (tolvin::bench::stereoSpec);
    ours.setGainDecibels (-6.0f, true);
    compareCutoffMoves (state, ours,
                        [] (float frequency)
                        {
                            // The design is a single second-order section, which oneStage wraps
                            // into the form that the comparison takes. The Q of 0.70710677 is 1 /
                            // √2.
                            return tolvin::bench::oneStage (juce::dsp::IIR::Coefficients<float>::makeHighShelf (
                                sampleRate, frequency, 0.70710677f, 2.0f));
                        });
}
BENCHMARK (shelving)->ArgName ("moved")->Arg (0)->Arg (1);
} // namespace
