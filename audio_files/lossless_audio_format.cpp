/*
 * Plugs the lossless reader and writer into JUCE's audio format interface. Requests are checked
 * here, and the stream's ownership passes to the reader or writer only when one is returned, or as
 * the caller's delete flag says.
 */
#include "audio_files/lossless_audio_format.h"

#include "audio_files/lossless_reader.h"
#include "audio_files/lossless_writer.h"

namespace tolvin::experimental::Lossless
{
AudioFormat::AudioFormat() : juce::AudioFormat ("Tolvin Lossless file", juce::StringArray { ".zloq" }) {}

juce::Array<int> AudioFormat::getPossibleSampleRates()
{
    return { 44100, 48000, 88200, 96000, 192000 };
}

juce::Array<int> AudioFormat::getPossibleBitDepths()
{
    return { 24 };
}

bool AudioFormat::isChannelLayoutSupported (const juce::AudioChannelSet& channelSet)
{
    return channelSet == juce::AudioChannelSet::mono() || channelSet == juce::AudioChannelSet::stereo();
}

juce::AudioFormatReader* AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<AudioFormatReader> (sourceStream);
    if (! reader->getError())
        return reader.release();
    // The reader deletes its input when destroyed, which happens on return. Clearing the pointer
    // first keeps the stream alive for the caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* AudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                                       unsigned int numberOfChannels, int bitsPerSample,
                                                       const juce::StringPairArray&, int)
{
    // Tested before construction, because the writer would take the stream: a request for 16 bits
    // or three channels returns null with the stream untouched.
    if (streamToWriteTo == nullptr || ! getPossibleBitDepths().contains (bitsPerSample) || numberOfChannels < 1
        || numberOfChannels > 2)
        return nullptr;
    return new AudioFormatWriter (streamToWriteTo, sampleRateToUse, numberOfChannels,
                                  static_cast<unsigned int> (bitsPerSample));
}
} // namespace tolvin::experimental::Lossless
