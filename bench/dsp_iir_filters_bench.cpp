// Our Butterworth filter (order 4, two sections) and DC blocker against
// juce::dsp::IIR::Filter<float> cascades (bench/filter_comparison.h), steady
// and with the cutoff moved every block ("moved" 1). Goals: a ratio of 1.0 or
// less steady, 1.5 or less moved.
#include "bench/filter_comparison.h"
#include "dsp/blocks/butterworth_filter.h"
#include "dsp/blocks/first_order_high_pass.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
using tolvin::bench::MovedSetting;
using tolvin::bench::sampleRate;

// Two second-order sections make order 4, so the template argument, the resize and the 4 in JUCE's
// design must change together.
void butterworth (benchmark::State& state)
{
    constexpr MovedSetting cutoff { 1000.0f, 1200.0f };
    tolvin::dsp::ButterworthFilter<2> ours;
    ours.design.resize (2);
    // Set before prepare, and equal to the steady cutoff, so that a steady run finds nothing to
    // update in its first block.
    ours.frequency = cutoff.steady;
    ours.prepare (tolvin::bench::stereoSpec);
    tolvin::bench::compareWithIirFilters (
        state, cutoff,
        [&] (float frequency, const auto& context)
        {
            // Exact comparison is enough because the cutoffs are unchanged constants. A steady run
            // skips the update; a moved one pays for it whenever the value differs.
            if (frequency != ours.frequency)
            {
                ours.frequency = frequency;
                ours.updateCoefficients();
            }
            ours.process (context);
        },
        [] (float frequency) {
            // This design returns a list of stages already, so it needs no oneStage.
            return juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (frequency, sampleRate,
                                                                                               4);
        });
}
BENCHMARK (butterworth)->ArgName ("moved")->Arg (0)->Arg (1);

void dcBlocker (benchmark::State& state)
{
    constexpr MovedSetting cutoff { 20.0f, 30.0f };
    tolvin::dsp::FirstOrderHighPass ours;
    // The rate and the frequency are plain fields, so both must be in place before prepare.
    ours.sampleRate = static_cast<float> (sampleRate);
    ours.frequency = cutoff.steady;
    ours.prepare();
    tolvin::bench::compareWithIirFilters (
        state, cutoff,
        [&] (float frequency, const auto& context)
        {
            if (frequency != ours.frequency)
            {
                ours.frequency = frequency;
                // This filter has its coefficients renewed through prepare, where the Butterworth
                // filter uses updateCoefficients.
                ours.prepare();
            }
            ours.process (context);
        },
        [] (float frequency)
        {
            // A first-order design is one set of coefficients, wrapped as a cascade of one.
            return tolvin::bench::oneStage (
                juce::dsp::IIR::Coefficients<float>::makeFirstOrderHighPass (sampleRate, frequency));
        });
}
BENCHMARK (dcBlocker)->ArgName ("moved")->Arg (0)->Arg (1);
} // namespace
