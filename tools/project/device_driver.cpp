/*
 * Plays the engine's output on the default audio device. The constructor opens the device, gives
 * the engine its format and registers for callbacks; the device then announces itself and asks for
 * one block after another, which the engine renders into a buffer that is copied to the device's
 * channels. The destructor unregisters before it logs the totals.
 */
#include "tools/project/device_driver.h"

#include "engine/audio_engine.h"
#include "foundation/logging.h"

#include <array>

namespace tolvin::project_tool
{
namespace
{
    constexpr int busChannels = 2;
}

DeviceDriver::DeviceDriver (AudioEngine& audioEngine) : engine (audioEngine)
{
    const auto failure = devices.initialiseWithDefaultDevices (0, busChannels);
    auto* device = devices.getCurrentAudioDevice();
    // A device can be absent without an error text, so both are checked. The object then stays
    // usable but is never registered, and nothing plays.
    if (failure.isNotEmpty() || device == nullptr)
    {
        const juce::String reason = failure.isNotEmpty() ? ": " + failure : juce::String();
        logWarning (LoggerId::general, ("Audio: no output device, so nothing plays" + reason).toStdString());
        return;
    }
    // The engine is prepared on this thread, before the device calls in.
    engine.setProcessingFormat (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
    log (LoggerId::general, logInfo, "Audio: playing on '{}' ({}) at {} Hz, {} samples a block", device->getName(),
         device->getTypeName(), device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
    // Taken before the first callback, so the destructor reports this run's misses alone: 5 before
    // and 8 at the end give 3.
    missedBefore = engine.getMissedBlocks();
    devices.addAudioCallback (this);
    playing = true;
}

DeviceDriver::~DeviceDriver()
{
    devices.removeAudioCallback (this);
    if (playing)
        log (LoggerId::general, logInfo, "Audio: {} blocks played, {} missed while the graph changed",
             blocksPlayed.load(), engine.getMissedBlocks() - missedBefore);
}

void DeviceDriver::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device->getCurrentSampleRate();
    // Sized here so that the audio callback need not allocate.
    output.setSize (busChannels, device->getCurrentBufferSizeSamples());
    samplesPlayed = 0;
}

void DeviceDriver::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                     int numOutputChannels, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
{
    // A block larger than announced does not fit the buffer, so it is silent and the play position
    // stays put.
    if (numSamples > output.getNumSamples())
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
        return;
    }
    BlockContext context;
    context.numSamples = numSamples;
    context.timeInSamples = samplesPlayed;
    context.timeInSeconds = sampleRate > 0.0 ? static_cast<double> (samplesPlayed) / sampleRate : 0.0;
    const std::array outputs { juce::dsp::AudioBlock<float> (output).getSubBlock (0,
                                                                                  static_cast<size_t> (numSamples)) };
    engine.processBlock (context, {}, outputs);
    // Advanced after rendering, so the context holds the block's start: 0, 512, 1024 for blocks of
    // 512.
    samplesPlayed += numSamples;
    blocksPlayed.fetch_add (1, std::memory_order_relaxed);

    for (int channel = 0; channel < numOutputChannels; ++channel)
    {
        // On a device with 6 channels, 0 and 1 get the engine's output and 2 to 5 are silenced.
        if (channel < busChannels)
            juce::FloatVectorOperations::copy (outputChannelData[channel], output.getReadPointer (channel), numSamples);
        else
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
    }
}
} // namespace tolvin::project_tool
