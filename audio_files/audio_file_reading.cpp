/*
 * Opens audio streams and copies what their readers deliver into AudioFileData. createReader is
 * the one way in: it checks the metadata chunks, picks a format and refuses frames that are too
 * wide, so the loading functions only handle a null reader or go on. readSamples and readMetadata
 * each start with the basic properties and can be used alone; load runs both on one reader. Errors
 * come back as codes, and the first one ends the work.
 */
#include "audio_files/audio_file_data.h"

#include "audio_files/audio_file_chunk_check.h"
#include "audio_files/audio_file_formats.h"

#include <limits>

namespace tolvin
{
namespace
{
    /** The framework's WAV and AIFF readers take whole frames through a buffer
        of this many bytes and never get past a wider frame: such a file would
        hang the read. */
    constexpr unsigned int largestFrameBytes = 480 * 3 * 4;

    // Bits are rounded up to whole bytes per sample. At 32 bits, 1440 channels make 5760 bytes and
    // just pass, while 1441 make 5764 and are refused. A null reader passes through with the error
    // left as the caller set it.
    std::unique_ptr<juce::AudioFormatReader> refusingTooWideFrames (std::unique_ptr<juce::AudioFormatReader> reader,
                                                                    std::error_code& error)
    {
        if (reader != nullptr && reader->numChannels * ((reader->bitsPerSample + 7) / 8) > largestFrameBytes)
        {
            error = makeAudioFileError (AudioFileError::invalidFormat);
            return nullptr;
        }
        return reader;
    }
} // namespace

std::unique_ptr<juce::AudioFormatReader> AudioFileData::createReader (std::unique_ptr<juce::InputStream> stream,
                                                                      const juce::String& hint, std::error_code& error)
{
    error = {};
    if (stream == nullptr)
    {
        error = makeAudioFileError (AudioFileError::failedToOpenFile);
        return nullptr;
    }
    // This must come before any format sees the stream. The check restores the position, so the
    // reader still starts at the container's header.
    if (! metadataChunksFitTheStream (*stream))
    {
        error = makeAudioFileError (AudioFileError::invalidFormat);
        return nullptr;
    }

    const auto formats = Formats::get();
    if (auto* format = formats->findFormatForFileExtension (Formats::getExtension (hint)))
    {
        const auto position = stream->getPosition();
        // The false keeps the stream in our hands when opening fails, so it can be tried again
        // below. On success the reader owns it, hence the release: without it the stream would be
        // deleted twice.
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            return refusingTooWideFrames (std::unique_ptr<juce::AudioFormatReader> (reader), error);
        }
        // The failed attempt may have read part of the header, and the other formats must start
        // from the same place.
        stream->setPosition (position);
    }
    std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (std::move (stream)));
    if (reader == nullptr)
        error = makeAudioFileError (AudioFileError::invalidFormat);
    return refusingTooWideFrames (std::move (reader), error);
}

std::error_code AudioFileData::readBasicProperties (const juce::AudioFormatReader& reader)
{
    sampleRate = reader.sampleRate;
    length = static_cast<std::uint32_t> (reader.lengthInSamples);
    numChannels = reader.numChannels;
    // The rate, length and channels are already set when the depth is refused; only bitsPerSample
    // keeps its former value.
    switch (reader.bitsPerSample)
    {
        case 8:
        case 16:
        case 24:
        case 32: bitsPerSample = reader.bitsPerSample; return {};
        default: return makeAudioFileError (AudioFileError::unsupportedBitDepth);
    }
}

std::error_code AudioFileData::readSamples (juce::AudioFormatReader& reader, std::int32_t start,
                                            std::optional<std::int32_t> count)
{
    if (const auto error = readBasicProperties (reader))
        return error;
    if (numChannels == 0)
        return makeAudioFileError (AudioFileError::noChannels);
    // A start outside the file leaves nothing to read, never a count that wrapped.
    if (start < 0 || static_cast<std::uint32_t> (start) >= length || (count && *count <= 0))
        return makeAudioFileError (AudioFileError::noSamples);
    const auto available = length - static_cast<std::uint32_t> (start);
    if (! count && available > static_cast<std::uint32_t> (std::numeric_limits<int>::max()))
        return makeAudioFileError (AudioFileError::failedToRead);
    // With a length of 1000 and a start of 900, no count gives 100 frames. A given count is not
    // cut to what is left; the reader pads frames past the end with silence.
    const auto frames = count ? *count : static_cast<int> (available);

    const auto channels = static_cast<int> (numChannels);
    // A header may claim far more than memory holds; that is a failed read, not a crash.
    try
    {
        // A buffer that already has the right shape is kept, so reading again at the same size
        // allocates nothing.
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != frames)
            buffer = juce::AudioBuffer<float> (channels, frames);
    }
    catch (const std::bad_alloc&)
    {
        return makeAudioFileError (AudioFileError::failedToRead);
    }
    reader.read (&buffer, 0, frames, start, true, true);
    return {};
}

std::error_code AudioFileData::load (std::unique_ptr<juce::InputStream> stream)
{
    std::error_code error;
    const auto reader = createReader (std::move (stream), {}, error);
    if (reader == nullptr)
        return error;
    // The samples come first, so if they fail the loop, sampler values and markers are left
    // untouched.
    if ((error = readSamples (*reader, 0)))
        return error;
    return readMetadata (*reader);
}

std::error_code AudioFileData::loadAudioOnly (std::unique_ptr<juce::InputStream> stream)
{
    std::error_code error;
    const auto reader = createReader (std::move (stream), {}, error);
    if (reader == nullptr)
        return error;
    return readSamples (*reader, 0);
}

juce::StringPairArray AudioFileData::readMetadataValues (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return {};
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return {};
    std::error_code error;
    const auto reader = createReader (std::move (stream), file.getFullPathName(), error);
    // Returned as a copy, because the set belongs to the reader, which is destroyed on leaving the
    // function.
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}
} // namespace tolvin
