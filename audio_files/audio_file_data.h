#pragma once

#include "audio_files/audio_file_error.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace tolvin
{
/** One audio file in memory: its samples as floats, its basic properties and
    the sampler and marker metadata of WAV and AIFF files. One thread fills it;
    afterwards it may be shared read-only. Failures are AudioFileError codes. */
class AudioFileData
{
public:
    /** The process-wide list of audio formats (audio_file_formats.h). */
    class Formats;

    /** A cue point of the file. */
    struct Marker
    {
        std::uint32_t offset = 0;
        std::optional<juce::String> text;
        std::optional<juce::String> note;

        bool operator== (const Marker&) const = default;
    };

    /** The formats the system writes and inspects by extension. */
    enum class FileFormat
    {
        other = 0,
        wav = 1,
        aiff = 2,
        flac = 3,
        lossless = 4
    };

    /** Empty, with a share of the format list. */
    AudioFileData();
    ~AudioFileData();

    std::shared_ptr<Formats> formats;
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    std::uint32_t length = 0;
    std::uint32_t numChannels = 0;
    /** 8, 16, 24 or 32 once read. */
    std::uint32_t bitsPerSample = 0;
    std::optional<std::uint32_t> loopStart;
    /** Exclusive: the frame just after the loop. */
    std::optional<std::uint32_t> loopEnd;
    std::optional<std::int32_t> rootNote;
    std::optional<std::int32_t> lowNote;
    std::optional<std::int32_t> highNote;
    std::optional<std::int32_t> lowVelocity;
    std::optional<std::int32_t> highVelocity;
    std::optional<std::int32_t> detune;
    std::optional<std::int32_t> gain;
    /** Sorted by offset after reading. */
    std::vector<Marker> markers;

    // Reading -----------------------------------------------------------------

    /** A reader of the stream, chosen by the hint's extension first and then by
        trying every format; it owns the stream. Null with failedToOpenFile
        (no stream) or invalidFormat in error, also for a WAV or AIFF stream
        whose metadata chunks claim more than it holds and for frames wider
        than the framework's readers get past. */
    static std::unique_ptr<juce::AudioFormatReader> createReader (std::unique_ptr<juce::InputStream> stream,
                                                                  const juce::String& hint, std::error_code& error);

    /** Copies the reader's properties and reads `count` frames (all from `start`
        on when none is given) into the buffer. Fails with unsupportedBitDepth,
        noChannels or noSamples (also for a start outside the file), or
        failedToRead when no buffer of that size can be had. */
    std::error_code readSamples (juce::AudioFormatReader& reader, std::int32_t start,
                                 std::optional<std::int32_t> count = std::nullopt);

    /** Copies the reader's properties and its loop, sampler values and cue
        points; reads no samples. Fails only with unsupportedBitDepth. */
    std::error_code readMetadata (juce::AudioFormatReader& reader);

    /** The whole file with its metadata; the reader and stream are gone after. */
    std::error_code load (std::unique_ptr<juce::InputStream> stream);

    /** The whole file without its metadata. */
    std::error_code loadAudioOnly (std::unique_ptr<juce::InputStream> stream);

    /** Replaces the markers by the metadata's cue points, without those on the
        loop's ends, sorted by offset. */
    void readCuePoints (const juce::StringPairArray& metadata);

    /** The offset of the last cue point with the identifier, when one has one. */
    static std::optional<std::uint32_t> findCueOffset (const juce::StringPairArray& metadata,
                                                       const juce::String& identifier);

    /** The text of the first label ("Label") or note ("Note") of the identifier. */
    static std::optional<juce::String> findCueText (const juce::StringPairArray& metadata,
                                                    const juce::String& identifier, const juce::String& kind);

    // Writing -----------------------------------------------------------------

    /** The kind of the path's extension. */
    static FileFormat getFileFormat (const juce::String& path);

    /** Whether the kind writes files of that bit depth. */
    static bool isBitDepthSupported (std::uint32_t bits, FileFormat kind) noexcept;

    /** Adds the loop, sampler values and markers to the set as WAV or AIFF
        keys; false, adding nothing, for the other kinds. */
    bool fillWriterMetadata (juce::StringPairArray& metadata, FileFormat kind) const;

    /** The metadata of an existing audio file, or an empty set. */
    static juce::StringPairArray readMetadataValues (const juce::File& file);

    /** Writes the whole buffer in the format of the file's extension, with the
        metadata given. The file is replaced only once written whole: on any
        failure an existing one stays as it was. Fails with failedToOpenFile,
        unsupportedFormat, unsupportedBitDepth, failedToWrite or sampleRateNotSet. */
    std::error_code writeToFile (const juce::File& file, const juce::StringPairArray& metadata) const;

    /** Adds a cue point with its label, and its note when it has one, under the
        next numbers of the counters; returns its index (identifier − 1). */
    static int addCuePoint (juce::StringPairArray& metadata, const Marker& marker, int& cuePoints, int& labels,
                            int& notes);

private:
    /** The sample rate, length and channels, then the bit depth when it is one of ours. */
    std::error_code readBasicProperties (const juce::AudioFormatReader& reader);

    JUCE_LEAK_DETECTOR (AudioFileData)
};
} // namespace tolvin
