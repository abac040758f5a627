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
#include "bench/node_on_buffers.h"
#include "nodes/events/events_node_types.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <initializer_list>
#include <string_view>

namespace
{
using namespace tolvin;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int blocksPerBatch = 40;
constexpr int noteOffBlock = 20;

/** A node of the events library on the buffers, its events input reading a
    queue that holds the batch's note on at its first block and note off at
    its twentieth. */
struct NoteDrivenNode
{
    NoteDrivenNode (std::string_view typeName, std::initializer_list<bench::NodeOnBuffers::Setting> settings,
                    bench::NoiseBuffers& buffers)
        : ours (eventsNodeTypes, typeName, settings, buffers.input, buffers.output, sampleRate)
    {
        queue.reserve (1);
        for (auto* port : ours.node->getPorts())
            if (auto* events = dynamic_cast<EventsInput*> (port))
                events->connect (notes);
    }

    void process (int block)
    {
        queue.clear();
        if (block == 0)
            queue.emplace_back (Event::NoteOn { 0, 60, 1.0f, 0 });
        else if (block == noteOffBlock)
            queue.emplace_back (Event::NoteOff { 0, 60, 0.0f });
        ours.process (context);
    }

    bench::NodeOnBuffers ours;
    EventQueue queue;
    EventsOutput notes { "notes", &queue };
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
    bench::NoiseBuffers buffers { blockSize };
    NoteDrivenNode ours ("Envelope", { { "attack", 0.01 }, { "decay", 0.01 }, { "sustain", 0.5 }, { "release", 0.01 } },
                         buffers);
    auto adsr = makeAdsr();
    auto* out = buffers.output.getWritePointer (0);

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
    bench::NoiseBuffers buffers { blockSize };
    NoteDrivenNode ours ("ExponentialEnvelopeAmp",
                         { { "attack", 0.01 }, { "decay", 0.01 }, { "sustain", 0.5 }, { "release", 0.01 } }, buffers);
    auto adsr = makeAdsr();
    auto& out = buffers.output;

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
    bench::NoiseBuffers buffers { blockSize };
    // The defaults: a sine over a period of 1 s.
    NoteDrivenNode ours ("LFO", {}, buffers);
    juce::dsp::Oscillator<float> oscillator ([] (float x) { return std::sin (x); }, 128);
    oscillator.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 1 });
    oscillator.setFrequency (1.0f, true);
    auto* out = buffers.output.getWritePointer (0);
    juce::dsp::AudioBlock<float> block (&out, 1, static_cast<std::size_t> (blockSize));

    bench::compareInBatches (
        state, 1, "ours", batchOf ([&] (int index) { ours.process (index); }), "oscillator",
        batchOf ([&] (int) { oscillator.process (juce::dsp::ProcessContextReplacing<float> (block)); }));
    state.counters["ours"] = state.counters["ours"] / blocksPerBatch;
    state.counters["oscillator"] = state.counters["oscillator"] / blocksPerBatch;
}
BENCHMARK (lfoAgainstOscillator);
} // namespace
