#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

namespace tolvin
{
class AudioEngine;
}

namespace tolvin::project_tool
{
/** Drives the engine from the default audio output device: each device
    block goes through AudioEngine::processBlock with silence on the bus "in"
    and the bus "out" on the device's first two channels (one channel gets
    the left one). It logs the device it plays on, and when it goes the
    blocks played and those the engine missed while its graph changed.
    Without a device one line is logged and nothing plays. Made and
    destroyed on the message thread; the engine must outlive it. */
class DeviceDriver final : private juce::AudioIODeviceCallback
{
public:
    explicit DeviceDriver (AudioEngine& engine);
    ~DeviceDriver() override;

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    AudioEngine& engine;
    juce::AudioDeviceManager devices;
    // The bus "out" of one device block; sized before the device starts. Audio thread.
    juce::AudioBuffer<float> output;
    juce::int64 samplesPlayed = 0;
    double sampleRate = 0.0;
    // Written by the audio thread, read when the driver goes.
    std::atomic<std::uint64_t> blocksPlayed { 0 };
    std::uint64_t missedBefore = 0;
    bool playing = false;

    JUCE_DECLARE_NON_COPYABLE (DeviceDriver)
};
} // namespace tolvin::project_tool
