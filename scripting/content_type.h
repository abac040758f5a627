#pragma once

#include "audio_files/audio_file_formats.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** The kinds of content file that scripts are told about. */
enum class ContentType
{
    audio,
    midi,
    neuralModel,
    image,
    font,
    snapshot,
    sampleSet
};

/** The name scripts see: "Audio", "MIDI", "NeuralModel", "Image", "Font", "Snapshot", "SampleSet". */
const char* getContentTypeName (ContentType type) noexcept;

/** The type that the file name alone gives: "Audio" when a format of the list reads
    the extension, else "MIDI", "NeuralModel" or "Font" when the extension holds
    "mid" or "midi", "nam", or "otf" or "ttf" as a whole word, ignoring case. The
    extension is the file name's part from its last full stop on (the name itself
    without one); the file name follows the path's last slash. */
std::optional<ContentType> getContentTypeByName (const AudioFileData::Formats& formats, const juce::String& path);

/** The type that the content gives: "Image" when an image format of the framework
    reads it, else what sniffContentFileType finds. The stream is left at position 0. */
std::optional<ContentType> getContentTypeByContent (juce::InputStream& stream);

/** "SampleSet" or "Snapshot" when the first 21 bytes are the header of one of
    those files, "--** Tolvin " followed by "sample" or "snapsho"; nothing for a
    shorter stream or another header. The stream is left at position 0, also when
    reading throws. */
std::optional<ContentType> sniffContentFileType (juce::InputStream& stream);
} // namespace tolvin
