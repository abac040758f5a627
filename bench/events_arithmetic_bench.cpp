// Nodes of the events library through their frame (processWithPorts), each
// against what a JUCE user would write, on the same buffers: stereo noise at
// 48 kHz in blocks of 128 samples (both inputs of a blend on it), the setting
// moved every block through a modulation source whose block holds it, so
// that a ramp is under way (the blend also steady, "moved" 0). Counters per
// block: "ours", the peer's name and "ratio" (ours / peer). Goals: Gain
// against juce::dsp::Gain<float> with a 2 ms ramp, 1.0; EqualPowerBlend
// against juce::dsp::DryWetMixer<float> with its sin3dB rule, 1.0;
// LinearLoudnessGain against a juce::SmoothedValue<float> of 5 ms feeding
// std::exp every sample, 0.5; DecibelGain against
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

const BlockContext context { blockLength };

/** A stereo block of noise, an output block beside it, and a source on a
    node's modulation input whose block holds the setting. */
struct ModulatedNode
{
    ModulatedNode (std::string_view typeName, std::initializer_list<bench::NodeOnBuffers::Setting> settings,
                   const juce::Identifier& modulated)
    {
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        output.clear();
        setting.clear();

        node = std::make_unique<bench::NodeOnBuffers> (eventsNodeTypes, typeName, settings, input, output, sampleRate);
        modulation.assignBuffer (setting.getWritePointer (0), setting.getWritePointer (1), setting.getWritePointer (0),
                                 setting.getWritePointer (1), blockLength);
        modulation.updateChannels (sampleRate, blockLength);
        for (auto* port : node->node->getPorts())
            if (auto* parameter = dynamic_cast<ModParameter*> (port);
                parameter != nullptr && port->getName() == modulated)
                parameter->addSource (modulation);
    }

    /** One block whose setting is the value, where a modulation input reads it (the first and last sample). */
    void process (float value)
    {
        setting.setSample (0, 0, value);
        setting.setSample (0, blockLength - 1, value);
        modulation.beginBlock (context);
        node->process (context);
    }

    juce::AudioBuffer<float> input { 2, blockLength }, output { 2, blockLength }, setting { 2, blockLength };
    juce::dsp::AudioBlock<const float> inputBlock { input };
    juce::dsp::AudioBlock<float> outputBlock { output };
    AudioOutput modulation { "modulation", ChannelLayout::stereo };
    std::unique_ptr<bench::NodeOnBuffers> node;
};

/** A node that scales "audioIn" by its "gain" through a ramp, the gain moved
    every block, against juce::dsp::Gain<float> with the ramp given, whose
    gain setGain (gain, value) sets. */
template <typename SetGain>
void compareWithJuceGain (benchmark::State& state, const char* typeName, MovedSetting gain, double rampSeconds,
                          SetGain setGain)
{
    ModulatedNode ours (typeName, {}, ids::gain);
    juce::dsp::Gain<float> theirs;
    theirs.prepare (stereoSpec);
    theirs.setRampDurationSeconds (rampSeconds);
    int oursBlock = 0, theirsBlock = 0;

    bench::compareInBatches (
        state, blocksPerBatch, "ours", [&] { ours.process (gain.at (oursBlock++, true)); }, "juce::dsp::Gain",
        [&]
        {
            setGain (theirs, gain.at (theirsBlock++, true));
            theirs.process (juce::dsp::ProcessContextNonReplacing<float> (ours.inputBlock, ours.outputBlock));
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
    ModulatedNode ours ("EqualPowerBlend", { { "blend", 0.0 } }, ids::blend);
    // The mixer mixes into the wet block in place: the output block, which holds its last mix.
    juce::dsp::DryWetMixer<float> theirs;
    theirs.prepare (stereoSpec);
    theirs.setMixingRule (juce::dsp::DryWetMixingRule::sin3dB);
    int oursBlock = 0, theirsBlock = 0;

    bench::compareInBatches (
        state, blocksPerBatch, "ours", [&] { ours.process (blend.at (oursBlock++, moving)); }, "juce::dsp::DryWetMixer",
        [&]
        {
            theirs.setWetMixProportion (blend.at (theirsBlock++, moving));
            theirs.pushDrySamples (ours.inputBlock);
            theirs.mixWetSamples (ours.outputBlock);
        });
}
BENCHMARK (equalPowerBlendNode)->ArgName ("moved")->Arg (0)->Arg (1);

void linearLoudnessGainNode (benchmark::State& state)
{
    constexpr MovedSetting value { 0.4f, 0.7f };
    ModulatedNode ours ("LinearLoudnessGain", { { "dBGainAtHalf", -20.0 } }, ids::value);
    dsp::LinearLoudnessGain curve;
    curve.setRange (-20.0f, 0.0f);
    const auto a = curve.getA(), b = curve.getB();
    juce::SmoothedValue<float> theirs;
    theirs.reset (sampleRate, 0.005);
    int oursBlock = 0, theirsBlock = 0;

    bench::compareInBatches (
        state, blocksPerBatch, "ours", [&] { ours.process (value.at (oursBlock++, true)); },
        "SmoothedValue and std::exp",
        [&]
        {
            theirs.setTargetValue (value.at (theirsBlock++, true));
            const auto* left = ours.input.getReadPointer (0);
            const auto* right = ours.input.getReadPointer (1);
            auto* outLeft = ours.output.getWritePointer (0);
            auto* outRight = ours.output.getWritePointer (1);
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
