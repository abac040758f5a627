#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace tolvin::experimental::Lossless
{
/** The program's own lossless format, "Tolvin Lossless file" (".zloq"): 24-bit
    mono or stereo. Holds no state; makes readers and writers and carries no
    metadata. */
class AudioFormat : public juce::AudioFormat
{
public:
    AudioFormat();

    /** 44100, 48000, 88200, 96000 and 192000 Hz; others are written all the same. */
    juce::Array<int> getPossibleSampleRates() override;
    /** 24 only. */
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    /** The mono and the stereo layout alone. */
    bool isChannelLayoutSupported (const juce::AudioChannelSet& channelSet) override;

    /** A reader owning the stream, or none for a stream whose header fails
        its checks; the stream then stays the caller's unless asked to delete it. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** A writer that takes the stream, or none, leaving the stream with the
        caller, without a stream, for any depth but 24 or for other than one or
        two channels. The metadata and quality are ignored. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE (AudioFormat)
};
} // namespace tolvin::experimental::Lossless
