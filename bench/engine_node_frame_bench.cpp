// What the node frame costs: the resonant low-pass node
// ("SVF::ResonantLowPassFilter", its bypass around it) through processWithPorts,
// with its ports begun and its parameters read and handed to the section every
// block, against its state-variable section alone, given the same settings and
// run on the same input and output buffers (stereo noise at 48 kHz). Blocks of
// 128, 16 and 1 samples ("samples"). Counters per block: "ours", "section",
// "ratio" (ours / section; goal 1.05 or less at 128 samples) and "frame" (ours
// − section, the frame's fixed cost per call).
#include "bench/batch_comparison.h"
#include "bench/node_on_buffers.h"
#include "dsp/blocks/svf_resonant_filter.h"
#include "nodes/filters/filters_node_types.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
using namespace tolvin;

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 128;
constexpr int blocksPerBatch = 200;
constexpr double cutoff = 1000.0;
constexpr double q = 2.0;

void resonantLowPassNodeFrame (benchmark::State& state)
{
    const auto samples = static_cast<int> (state.range (0));
    bench::NoiseBuffers buffers { maxBlockSize };
    bench::NodeOnBuffers ours (filtersNodeTypes, "SVF::ResonantLowPassFilter", { { "frequency", cutoff }, { "Q", q } },
                               buffers.input, buffers.output, sampleRate);
    const BlockContext context { samples };

    dsp::SVF::ResonantLowPassFilter section;
    section.prepare ({ sampleRate, maxBlockSize, 2 });
    const auto in =
        juce::dsp::AudioBlock<const float> (buffers.input).getSubBlock (0, static_cast<std::size_t> (samples));
    auto out = juce::dsp::AudioBlock<float> (buffers.output).getSubBlock (0, static_cast<std::size_t> (samples));

    bench::compareInBatches (
        state, blocksPerBatch, "ours", [&] { ours.process (context); }, "section",
        [&]
        {
            section.setCutoffFrequency (static_cast<float> (cutoff));
            section.setQ (static_cast<float> (q));
            section.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
        });
    state.counters["frame"] = state.counters["ours"] - state.counters["section"];
}
BENCHMARK (resonantLowPassNodeFrame)->ArgName ("samples")->Arg (128)->Arg (16)->Arg (1);
} // namespace
