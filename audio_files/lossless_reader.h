#pragma once

#include "audio_files/lossless_block_codec.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <optional>

namespace tolvin::experimental::Lossless
{
/** Reads ".zloq" files: checks the header once, then decodes blocks on demand,
    found through the offset table, skipped by their sizes alone, decoded
    straight into the caller's channels where a request covers them whole.
    One thread at a time: a read moves the stream. */
class AudioFormatReader : public juce::AudioFormatReader
{
public:
    /** How a reader found its blocks so far, for checks of its walk. */
    struct Counters
    {
        int tableReads = 0;
        int skippedBlocks = 0;
        int scratchDecodes = 0;
        int directDecodes = 0;
    };

    /** Takes the stream, as every framework reader does, and checks its header;
        never throws for bad data. */
    explicit AudioFormatReader (juce::InputStream* source);
    ~AudioFormatReader() override;

    /** The message of the header check that failed; none for a usable reader. */
    const std::optional<juce::String>& getError() const noexcept { return error; }

    /** Writes the file's channels among the destination's; frames at or
        beyond the length read as zeros. False, with the rest of
        the request zeros, when a block's kind is unknown, its payload is cut
        short or the table points outside the stream. A missing destination
        channel is decoded aside and never written. */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The first frame of the block the stream stands at, when known: a read
        starting there needs no seek. */
    std::optional<juce::int64> getNextBlockStart() const noexcept { return nextBlockStart; }

    const Counters& getCounters() const noexcept { return counters; }

private:
    using Scratch = std::array<std::array<int, smallBlockFrames>, maxChannels>;

    /** Moves the stream to the block starting at frame blockStart (a multiple
        of 256 below the length) through the table; false outside the stream. */
    bool seekToBlock (juce::int64 blockStart);
    bool skipBlock();
    /** Decodes the next block, the one starting at frame blockStart; a channel
        without a target goes to scratch. Frames past the length come out zero. */
    bool decodeBlock (juce::int64 blockStart, std::array<int*, maxChannels> targets);
    bool decodeIntoScratch (juce::int64 blockStart);
    void writeZeros (int* const* destChannels, int numDestChannels, int from, int count) const;

    juce::BufferedInputStream buffered;
    std::optional<juce::String> error;
    juce::int64 tableStart = 0;
    std::optional<juce::int64> nextBlockStart;
    Scratch scratch {};
    Counters counters;

    JUCE_DECLARE_NON_COPYABLE (AudioFormatReader)
};
} // namespace tolvin::experimental::Lossless
