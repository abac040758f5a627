// What the node frame costs: the resonant low-pass node
// ("SVF::ResonantLowPassFilter", its bypass around it) through processWithPorts,
// with its ports begun and its parameters read and handed to the section every
// block, against its state-variable section alone, given the same settings and
// run on the same input and output buffers (stereo noise at 48 kHz). Blocks of
// 128, 16 and 1 samples ("samples"). Counters per block: "ours", "section",
// "ratio" (ours / section; goal 1.05 or less at 128 samples) and "frame" (ours
// − section, the frame's fixed cost per call).
#include "bench/batch_comparison.h"
#include "dsp/blocks/svf_resonant_filter.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "nodes/filters/filters_node_types.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace
{
using namespace tolvin;

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 128;
constexpr int blocksPerBatch = 200;
constexpr double cutoff = 1000.0;
constexpr double q = 2.0;

/** Stereo noise in [-1, 1) and an output buffer beside it. */
struct Buffers
{
    Buffers()
    {
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < maxBlockSize; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        output.clear();
        silent.clear();
    }

    juce::AudioBuffer<float> input { 2, maxBlockSize }, output { 2, maxBlockSize }, silent { 2, maxBlockSize };
};

/** The node from the filter library's table, a tree holding its settings, fed by an output over the noise and
    writing into the output buffer. */
struct NodeOnBuffers
{
    explicit NodeOnBuffers (Buffers& buffers)
    {
        tree.setProperty (ids::nodeType, "SVF::ResonantLowPassFilter", nullptr);
        const auto* type = std::find_if (std::begin (filtersNodeTypes), std::end (filtersNodeTypes),
                                         [] (const NodeType& t) { return t.name == "SVF::ResonantLowPassFilter"; });
        node = type->create ({ tree, resources, EngineEnvironmentView {}, nullptr });
        for (const auto& [name, value] : { std::pair { "frequency", cutoff }, std::pair { "Q", q } })
            tree.getChildWithProperty (ids::objectName, name).setProperty (ids::value, value, nullptr);

        auto* silent0 = buffers.silent.getWritePointer (0);
        auto* silent1 = buffers.silent.getWritePointer (1);
        source.assignBuffer (buffers.input.getWritePointer (0), buffers.input.getWritePointer (1), silent0, silent1,
                             maxBlockSize);
        node->getMainOutput()->assignBuffer (buffers.output.getWritePointer (0), buffers.output.getWritePointer (1),
                                             silent0, silent1, maxBlockSize);
        // The other ports read nothing but their own buffer is never written: the silent one serves.
        node->forEachAudioPort (
            [&] (PortWithBuffer& port)
            {
                if (&port != node->getMainOutput())
                    port.assignBuffer (silent0, silent1, silent0, silent1, maxBlockSize);
            });
        node->getMainInput()->addSource (source);
        source.updateChannels (sampleRate, maxBlockSize);
        node->prepareWithPorts (sampleRate, maxBlockSize, 0);
    }

    void process (const BlockContext& context)
    {
        source.beginBlock (context);
        node->processWithPorts (context);
    }

    DataTree tree { ids::Node };
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    AudioOutput source { "source", ChannelLayout::stereo };
    std::unique_ptr<AudioProcessorNode> node;
};

void resonantLowPassNodeFrame (benchmark::State& state)
{
    const auto samples = static_cast<int> (state.range (0));
    Buffers buffers;
    NodeOnBuffers ours (buffers);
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
