// What the compressors cost: "FeedforwardCompressor" and "FeedbackCompressor"
// through processWithPorts against juce::dsp::Compressor<float>, both at
// threshold -20 dB (the feedforward one; the feedback one has none), ratio 4
// (slope 0.25), attack 5 ms and release 100 ms, on stereo noise at 48 kHz in
// blocks of 128 samples. The feedforward case runs each of the eight kernel
// choices a block can make ("choice": 4 × rms + 2 × logDomain + soft knee of
// 6 dB), so that their spread shows in the rows. Counters per block: "ours",
// "JUCE", "ratio" (goals 1.0 or less feedforward, 1.2 or less feedback).
#include "bench/filter_comparison.h"
#include "bench/juce_compressor.h"
#include "bench/node_on_buffers.h"
#include "nodes/dynamics/dynamics_node_types.h"

#include <benchmark/benchmark.h>

#include <string_view>

namespace
{
using namespace tolvin;

using bench::compressorAttackMs, bench::compressorRatio, bench::compressorReleaseMs, bench::compressorThreshold;

void compareWithJuceCompressor (benchmark::State& state, bench::NodeOnBuffers& ours, bench::StereoBlocks& blocks)
{
    juce::dsp::Compressor<float> theirs;
    bench::prepareJuceCompressor (theirs);

    const BlockContext context { bench::blockLength };
    bench::compareInBatches (
        state, bench::blocksPerBatch, "ours", [&] { ours.process (context); }, "JUCE",
        [&] { theirs.process (blocks.context()); });
}

void feedforwardCompressor (benchmark::State& state)
{
    const auto choice = state.range (0);
    bench::StereoBlocks blocks;
    bench::NodeOnBuffers ours (dynamicsNodeTypes, "FeedforwardCompressor",
                               { { "threshold", compressorThreshold },
                                 { "slope", 1.0 / compressorRatio },
                                 { "attackTime", compressorAttackMs / 1000.0 },
                                 { "releaseTime", compressorReleaseMs / 1000.0 },
                                 { "kneeWidth", (choice & 1) != 0 ? 6.0 : 0.0 } },
                               blocks.input, blocks.output, bench::sampleRate);
    auto& tree = ours.tree;
    tree.getChildWithProperty (ids::objectName, "levelDetectorMode")
        .setProperty (ids::value, (choice & 4) != 0 ? "rms" : "peak", nullptr);
    tree.getChildWithProperty (ids::objectName, "configuration")
        .setProperty (ids::value, (choice & 2) != 0 ? "logDomain" : "returnToZero", nullptr);
    compareWithJuceCompressor (state, ours, blocks);
}
BENCHMARK (feedforwardCompressor)->ArgName ("choice")->DenseRange (0, 7);

void feedbackCompressor (benchmark::State& state)
{
    bench::StereoBlocks blocks;
    bench::NodeOnBuffers ours (dynamicsNodeTypes, "FeedbackCompressor",
                               { { "slope", 1.0 / compressorRatio },
                                 { "attackTime", compressorAttackMs / 1000.0 },
                                 { "releaseTime", compressorReleaseMs / 1000.0 } },
                               blocks.input, blocks.output, bench::sampleRate);
    compareWithJuceCompressor (state, ours, blocks);
}
BENCHMARK (feedbackCompressor);
} // namespace
