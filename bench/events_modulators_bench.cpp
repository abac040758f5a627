// The note-driven modulators against JUCE's own, each through processWithPorts
// (ports begun, parameters read, notes walked) on the same buffers as the peer
// at 48 kHz in blocks of 128 samples. A batch is 40 blocks: a note on at the
// first, its note off at the twentieth, so attack, decay, sustain and release
// all run. Counters per block: "ours", the peer's name and "ratio" (ours /
// peer; goal 1.0 or less for each).
// - Envelope (attack, decay and release 10 ms, sustain 0.5) against
//   juce::ADSR's getNextSample into a mono buffer ("adsr").
// - ExponentialEnvelopeAmp on stereo noise against
//   juce::ADSR::applyEnvelopeToBuffer ("adsrApply").
// - LFO, sine at 1 Hz, against juce::dsp::Oscillator<float> over its 128-point
//   table into a mono buffer ("oscillator").
#include "bench/batch_comparison.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "nodes/events/events_node_types.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
using namespace tolvin;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksPerBatch = 40;
constexpr int noteOffBlock = 20;

/** Stereo noise in [-1, 1), an output buffer per output port and the shared zeros. */
struct Buffers
{
    Buffers()
    {
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        silent.clear();
    }

    juce::AudioBuffer<float> input { 2, blockSize }, silent { 2, blockSize };
    std::vector<juce::AudioBuffer<float>> outputs;
};

/** A node of the events library by type name, its settings set, its audio
    input fed the noise, its events input a queue the batch fills. */
struct NodeOnBuffers
{
    NodeOnBuffers (std::string_view typeName, const std::vector<std::pair<const char*, juce::var>>& settings,
                   Buffers& buffers)
    {
        tree.setProperty (ids::nodeType, juce::String (typeName.data(), typeName.size()), nullptr);
        const auto* type = std::find_if (std::begin (eventsNodeTypes), std::end (eventsNodeTypes),
                                         [&] (const NodeType& t) { return t.name == typeName; });
        node = type->create ({ tree, resources, EngineEnvironmentView {}, nullptr });
        for (const auto& [name, value] : settings)
            tree.getChildWithProperty (ids::objectName, name).setProperty (ids::value, value, nullptr);

        auto* silent0 = buffers.silent.getWritePointer (0);
        auto* silent1 = buffers.silent.getWritePointer (1);
        source.assignBuffer (buffers.input.getWritePointer (0), buffers.input.getWritePointer (1), silent0, silent1,
                             blockSize);
        buffers.outputs.reserve (4);
        node->forEachAudioPort (
            [&] (PortWithBuffer& port)
            {
                auto& own = buffers.outputs.emplace_back (2, blockSize);
                own.clear();
                port.assignBuffer (own.getWritePointer (0), own.getWritePointer (1), silent0, silent1, blockSize);
            });
        if (auto* input = node->getMainInput())
            input->addSource (source);
        for (auto* port : node->getPorts())
            if (auto* events = dynamic_cast<EventsInput*> (port))
                events->connect (eventsOut);
        queue.reserve (4);
        source.updateChannels (sampleRate, blockSize);
        node->prepareWithPorts (sampleRate, blockSize, 0);
    }

    /** One block, with a note on or off when the block's index says. */
    void process (int block)
    {
        queue.clear();
        if (block == 0)
            queue.emplace_back (Event::NoteOn { 0, 60, 1.0f, 0 });
        else if (block == noteOffBlock)
            queue.emplace_back (Event::NoteOff { 0, 60, 0.0f });
        source.beginBlock (context);
        node->processWithPorts (context);
    }

    DataTree tree { ids::Node };
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    AudioOutput source { "source", ChannelLayout::stereo };
    EventQueue queue;
    EventsOutput eventsOut { "notes", &queue };
    std::unique_ptr<AudioProcessorNode> node;
    const BlockContext context { blockSize };
};

/** A batch of 40 blocks of the operation, which takes the block's index. */
template <typename PerBlock>
auto batchOf (PerBlock perBlock)
{
    return [perBlock]() mutable
    {
        for (int block = 0; block < blocksPerBatch; ++block)
            perBlock (block);
    };
}

juce::ADSR makeAdsr()
{
    juce::ADSR adsr;
    adsr.setSampleRate (sampleRate);
    adsr.setParameters ({ 0.01f, 0.01f, 0.5f, 0.01f });
    return adsr;
}

void noteForBlock (juce::ADSR& adsr, int block)
{
    if (block == 0)
        adsr.noteOn();
    else if (block == noteOffBlock)
        adsr.noteOff();
}

void envelopeAgainstAdsr (benchmark::State& state)
{
    Buffers buffers;
    NodeOnBuffers ours ("Envelope", { { "attack", 0.01 }, { "decay", 0.01 }, { "sustain", 0.5 }, { "release", 0.01 } },
                        buffers);
    auto adsr = makeAdsr();
    auto* out = buffers.outputs.front().getWritePointer (0);

    bench::compareInBatches (state, 1, "ours", batchOf ([&] (int block) { ours.process (block); }), "adsr",
                             batchOf (
                                 [&] (int block)
                                 {
                                     noteForBlock (adsr, block);
                                     for (int i = 0; i < blockSize; ++i)
                                         out[i] = adsr.getNextSample();
                                 }));
    state.counters["ours"] = state.counters["ours"] / blocksPerBatch;
    state.counters["adsr"] = state.counters["adsr"] / blocksPerBatch;
}
BENCHMARK (envelopeAgainstAdsr);

void exponentialEnvelopeAmpAgainstAdsr (benchmark::State& state)
{
    Buffers buffers;
    NodeOnBuffers ours ("ExponentialEnvelopeAmp",
                        { { "attack", 0.01 }, { "decay", 0.01 }, { "sustain", 0.5 }, { "release", 0.01 } }, buffers);
    auto adsr = makeAdsr();
    auto& out = buffers.outputs.back();

    bench::compareInBatches (state, 1, "ours", batchOf ([&] (int block) { ours.process (block); }), "adsrApply",
                             batchOf (
                                 [&] (int block)
                                 {
                                     noteForBlock (adsr, block);
                                     out.copyFrom (0, 0, buffers.input, 0, 0, blockSize);
                                     out.copyFrom (1, 0, buffers.input, 1, 0, blockSize);
                                     adsr.applyEnvelopeToBuffer (out, 0, blockSize);
                                 }));
    state.counters["ours"] = state.counters["ours"] / blocksPerBatch;
    state.counters["adsrApply"] = state.counters["adsrApply"] / blocksPerBatch;
}
BENCHMARK (exponentialEnvelopeAmpAgainstAdsr);

void lfoAgainstOscillator (benchmark::State& state)
{
    Buffers buffers;
    NodeOnBuffers ours ("LFO", { { "unit", "hertz" }, { "hertz", 1.0 } }, buffers);
    juce::dsp::Oscillator<float> oscillator ([] (float x) { return std::sin (x); }, 128);
    oscillator.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 1 });
    oscillator.setFrequency (1.0f, true);
    auto* out = buffers.outputs.front().getWritePointer (0);
    juce::dsp::AudioBlock<float> block (&out, 1, static_cast<std::size_t> (blockSize));

    bench::compareInBatches (
        state, 1, "ours", batchOf ([&] (int index) { ours.process (index); }), "oscillator",
        batchOf ([&] (int) { oscillator.process (juce::dsp::ProcessContextReplacing<float> (block)); }));
    state.counters["ours"] = state.counters["ours"] / blocksPerBatch;
    state.counters["oscillator"] = state.counters["oscillator"] / blocksPerBatch;
}
BENCHMARK (lfoAgainstOscillator);
} // namespace
