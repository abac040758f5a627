#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

namespace tolvin::experimental::Lossless
{
/** Writes ".zloq" files: keeps every sample it is given and encodes the whole
    file when destroyed, into memory first and then to its stream in one
    write. One thread; the encoding runs on the one that destroys it. */
class AudioFormatWriter : public juce::AudioFormatWriter
{
public:
    /** Takes the stream; one or two channels (the format entry refuses others). */
    AudioFormatWriter (juce::OutputStream* destination, double rate, unsigned int channels, unsigned int bits);
    /** Encodes what it was given and writes the file. */
    ~AudioFormatWriter() override;

    /** Appends the frames of each given channel, zeros to the channels beyond
        the last pointer; false, storing nothing, for fewer than one frame or
        when the file would grow past what the table's 32-bit offsets reach. */
    bool write (const int** samplesToWrite, int numSamples) override;

    /** Whether a file of that many frames fits the table's 32-bit offsets and
        length whatever its blocks' codings. */
    static bool canAddress (std::uint64_t numFrames, unsigned int numChannels) noexcept;

private:
    std::vector<std::vector<int>> samples;

    JUCE_DECLARE_NON_COPYABLE (AudioFormatWriter)
};
} // namespace tolvin::experimental::Lossless
