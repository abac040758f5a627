// Nodes of the events library through their frame (processWithPorts), each
// against what a JUCE user would write, on the same buffers: stereo noise at
// 48 kHz in blocks of 128 samples, the setting moved every block through a
// modulation source whose block holds it, so that a ramp is under way (the
// blend also steady, "moved" 0). Counters per block: "ours", the peer's name and "ratio" (ours /
// peer). Goals: Gain against juce::dsp::Gain<float> with a 2 ms ramp, 1.0;
// EqualPowerBlend against juce::dsp::DryWetMixer<float> with its sin3dB
// rule, 1.0; LinearLoudnessGain against a juce::SmoothedValue<float> of 5 ms
// feeding std::exp every sample, 0.5; DecibelGain against
// juce::dsp::Gain<float>::setGainDecibels with a 10 ms ramp, 1.0.
#include "bench/filter_comparison.h"
#include "bench/node_on_buffers.h"
#include "dsp/blocks/linear_loudness_gain.h"
#include "nodes/events/events_node_types.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
using namespace tolvin;

using bench::blockLength;
using bench::blocksPerBatch;
using bench::MovedSetting;
using bench::sampleRate;
using bench::stereoSpec;

/** Two stereo blocks of noise, an output block and a block of the setting. */
struct Buffers
{
    Buffers()
    {
        juce::Random random (3);
        for (auto* buffer : { &a, &b })
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockLength; ++i)
                    buffer->setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        output.clear();
        setting.clear();
    }

    /** Writes the value where a modulation input reads it: the block's first and last sample. */
    void setSetting (float value)
    {
        setting.setSample (0, 0, value);
        setting.setSample (0, blockLength - 1, value);
    }

    juce::AudioBuffer<float> a { 2, blockLength }, b { 2, blockLength }, output { 2, blockLength },
        setting { 2, blockLength };
    juce::dsp::AudioBlock<const float> inputBlock { a };
    juce::dsp::AudioBlock<float> outputBlock { output };
};

const BlockContext context { blockLength };

/** A node that scales "audioIn" by its "gain" through a ramp, the gain moved
    every block, against juce::dsp::Gain<float> with the ramp given, whose
    gain setGain (gain, value) sets. */
template <typename SetGain>
void compareWithJuceGain (benchmark::State& state, const char* typeName, MovedSetting gain, double rampSeconds,
                          SetGain setGain)
{
    Buffers buffers;
    bench::NodeOnBuffers ours (eventsNodeTypes, typeName,
                               { { ids::audioIn, &buffers.a }, { ids::gain, &buffers.setting } }, buffers.output, {},
                               sampleRate, blockLength);
    juce::dsp::Gain<float> theirs;
    theirs.prepare (stereoSpec);
    theirs.setRampDurationSeconds (rampSeconds);
    int oursBlock = 0, theirsBlock = 0;

    bench::compareInBatches (
        state, blocksPerBatch, "ours",
        [&]
        {
            buffers.setSetting (gain.at (oursBlock++, true));
            ours.process (context);
        },
        "juce::dsp::Gain",
        [&]
        {
            setGain (theirs, gain.at (theirsBlock++, true));
            theirs.process (juce::dsp::ProcessContextNonReplacing<float> (buffers.inputBlock, buffers.outputBlock));
        });
}

void gainNode (benchmark::State& state)
{
    compareWithJuceGain (state, "Gain", { 0.8f, 1.25f }, 0.002,
                         [] (juce::dsp::Gain<float>& gain, float value) { gain.setGainLinear (value); });
}
BENCHMARK (gainNode);

void equalPowerBlendNode (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    constexpr MovedSetting blend { 0.4f, 0.6f };
    Buffers buffers;
    bench::NodeOnBuffers ours (
        eventsNodeTypes, "EqualPowerBlend",
        { { ids::audioInA, &buffers.a }, { ids::audioInB, &buffers.b }, { ids::blend, &buffers.setting } },
        buffers.output, { { "blend", 0.0 } }, sampleRate, blockLength);
    // The mixer mixes into the wet block in place: the output block, which holds its last mix.
    juce::dsp::DryWetMixer<float> theirs;
    theirs.prepare (stereoSpec);
    theirs.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
    int oursBlock = 0, theirsBlock = 0;

    bench::compareInBatches (
        state, blocksPerBatch, "ours",
        [&]
        {
            buffers.setSetting (blend.at (oursBlock++, moving));
            ours.process (context);
        },
        "juce::dsp::DryWetMixer",
        [&]
        {
            theirs.setWetMixProportion (blend.at (theirsBlock++, moving));
            theirs.pushDrySamples (buffers.inputBlock);
            theirs.mixWetSamples (buffers.outputBlock);
        });
}
BENCHMARK (equalPowerBlendNode)->ArgName ("moved")->Arg (0)->Arg (1);

void linearLoudnessGainNode (benchmark::State& state)
{
    constexpr bool moving = true;
    constexpr MovedSetting value { 0.4f, 0.7f };
    Buffers buffers;
    bench::NodeOnBuffers ours (eventsNodeTypes, "LinearLoudnessGain",
                               { { ids::audioIn, &buffers.a }, { ids::value, &buffers.setting } }, buffers.output,
                               { { "dBGainAtHalf", -20.0 } }, sampleRate, blockLength);
    dsp::LinearLoudnessGain curve;
    curve.setRange (-20.0f, 0.0f);
    const auto a = curve.getA(), b = curve.getB();
    juce::SmoothedValue<float> theirs;
    theirs.reset (sampleRate, 0.005);
    int oursBlock = 0, theirsBlock = 0;

    bench::compareInBatches (
        state, blocksPerBatch, "ours",
        [&]
        {
            buffers.setSetting (value.at (oursBlock++, moving));
            ours.process (context);
        },
        "SmoothedValue and std::exp",
        [&]
        {
            theirs.setTargetValue (value.at (theirsBlock++, moving));
            const auto* left = buffers.a.getReadPointer (0);
            const auto* right = buffers.a.getReadPointer (1);
            auto* outLeft = buffers.output.getWritePointer (0);
            auto* outRight = buffers.output.getWritePointer (1);
            for (int i = 0; i < blockLength; ++i)
            {
                const auto gain = a * (std::exp (b * theirs.getNextValue()) - 1.0f);
                outLeft[i] = left[i] * gain;
                outRight[i] = right[i] * gain;
            }
        });
}
BENCHMARK (linearLoudnessGainNode);

// The node's attack and release times are 10 ms by default.
void decibelGainNode (benchmark::State& state)
{
    compareWithJuceGain (state, "DecibelGain", { -6.0f, -3.0f }, 0.01,
                         [] (juce::dsp::Gain<float>& gain, float value) { gain.setGainDecibels (value); });
}
BENCHMARK (decibelGainNode);
} // namespace
