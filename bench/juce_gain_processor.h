/*
 * Scales each block in place by a factor fixed at construction; the other overrides give the base
 * class's pure virtual methods fixed answers or empty bodies, so processing depends on no earlier
 * call to them.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tolvin::bench
{
/** The least juce::AudioProcessor that does work: a stereo in, a stereo out
    and a constant gain, for comparisons with juce::AudioProcessorGraph. */
class JuceGainProcessor final : public juce::AudioProcessor
{
public:
    explicit JuceGainProcessor (float gainToApply)
        : AudioProcessor (BusesProperties()
                              .withInput ("in", juce::AudioChannelSet::stereo())
                              .withOutput ("out", juce::AudioChannelSet::stereo())),
          gain (gainToApply)
    {
    }

    // Multiplies every sample of every channel in the buffer, so a gain of 0.5 turns 0.8 into 0.4.
    // MIDI is left untouched, and only the float overload is provided, so run this in single
    // precision.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (gain); }

    const juce::String getName() const override { return "Gain"; }
    // Nothing to set up: the gain depends on neither sample rate nor block size.
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One program, so the current index 0 stays within the count.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Writes nothing, so the gain is not part of any saved state.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const float gain;
};
} // namespace tolvin::bench
