// What the dynamic equalisers cost: "DynamicPeakingEqualizer" (1 kHz, Q 0.7)
// and "DynamicShelvingFilter" (a low shelf at 1 kHz) through
// processWithPorts, at threshold -20 dB, ratio 4 (slope 0.25), attack 5 ms
// and release 100 ms, against juce::dsp::Compressor<float> of the same
// setting followed by a juce::dsp::IIR::Filter<float> per channel (a peak
// and a low shelf of -6 dB at the same frequency and Q), on stereo noise at
// 48 kHz in blocks of 128 samples. Counters per block: "ours", "JUCE",
// "ratio" (goals 1.0 or less peaking, 1.2 or less shelving).
#include "bench/filter_comparison.h"
#include "bench/juce_compressor.h"
#include "bench/node_on_buffers.h"
#include "nodes/dynamics/dynamics_node_types.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace
{
using namespace tolvin;

using bench::compressorAttackMs, bench::compressorRatio, bench::compressorReleaseMs, bench::compressorThreshold;
constexpr double frequency = 1000.0, q = 0.7;
constexpr float staticGain = 0.5f;

void compareWithCompressorAndFilter (benchmark::State& state, std::string_view typeName,
                                     juce::dsp::IIR::Coefficients<float>::Ptr coefficients)
{
    bench::StereoBlocks blocks;
    bench::NodeOnBuffers ours (dynamicsNodeTypes, typeName,
                               { { "frequency", frequency },
                                 { "Q", q },
                                 { "threshold", compressorThreshold },
                                 { "slope", 1.0 / compressorRatio },
                                 { "attackTime", compressorAttackMs / 1000.0 },
                                 { "releaseTime", compressorReleaseMs / 1000.0 } },
                               blocks.input, blocks.output, bench::sampleRate);

    juce::dsp::Compressor<float> compressor;
    bench::prepareJuceCompressor (compressor);
    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
    for (auto& filter : filters)
    {
        filter.coefficients = coefficients;
        filter.prepare ({ bench::sampleRate, bench::blockLength, 1 });
    }

    const BlockContext context { bench::blockLength };
    bench::compareInBatches (
        state, bench::blocksPerBatch, "ours", [&] { ours.process (context); }, "JUCE",
        [&]
        {
            compressor.process (blocks.context());
            for (int c = 0; c < 2; ++c)
            {
                const juce::dsp::ProcessContextReplacing<float> inPlace (blocks.channelContext (c).getOutputBlock());
                filters[static_cast<std::size_t> (c)].process (inPlace);
            }
        });
}

void dynamicPeakingEqualizer (benchmark::State& state)
{
    compareWithCompressorAndFilter (
        state, "DynamicPeakingEqualizer",
        juce::dsp::IIR::Coefficients<float>::makePeakFilter (bench::sampleRate, static_cast<float> (frequency),
                                                             static_cast<float> (q), staticGain));
}
BENCHMARK (dynamicPeakingEqualizer);

void dynamicShelvingFilter (benchmark::State& state)
{
    compareWithCompressorAndFilter (
        state, "DynamicShelvingFilter",
        juce::dsp::IIR::Coefficients<float>::makeLowShelf (bench::sampleRate, static_cast<float> (frequency),
                                                           static_cast<float> (q), staticGain));
}
BENCHMARK (dynamicShelvingFilter);
} // namespace
