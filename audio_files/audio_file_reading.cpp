#include "audio_files/audio_file_data.h"

#include "audio_files/audio_file_chunk_check.h"
#include "audio_files/audio_file_formats.h"

#include <limits>

namespace tolvin
{
std::unique_ptr<juce::AudioFormatReader> AudioFileData::createReader (std::unique_ptr<juce::InputStream> stream,
                                                                      const juce::String& hint, std::error_code& error)
{
    error = {};
    if (stream == nullptr)
    {
        error = makeAudioFileError (AudioFileError::failedToOpenFile);
        return nullptr;
    }
    if (! metadataChunksFitTheStream (*stream))
    {
        error = makeAudioFileError (AudioFileError::invalidFormat);
        return nullptr;
    }

    const auto formats = Formats::get();
    if (auto* format = formats->findFormatForFileExtension (Formats::getExtension (hint)))
    {
        const auto position = stream->getPosition();
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
        stream->setPosition (position);
    }
    std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (std::move (stream)));
    if (reader == nullptr)
        error = makeAudioFileError (AudioFileError::invalidFormat);
    return reader;
}

std::error_code AudioFileData::readBasicProperties (const juce::AudioFormatReader& reader)
{
    sampleRate = reader.sampleRate;
    length = static_cast<std::uint32_t> (reader.lengthInSamples);
    numChannels = reader.numChannels;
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
    const auto frames = count ? *count : static_cast<int> (available);

    const auto channels = static_cast<int> (numChannels);
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != frames)
        buffer = juce::AudioBuffer<float> (channels, frames);
    reader.read (&buffer, 0, frames, start, true, true);
    return {};
}

std::error_code AudioFileData::load (std::unique_ptr<juce::InputStream> stream)
{
    std::error_code error;
    const auto reader = createReader (std::move (stream), {}, error);
    if (reader == nullptr)
        return error;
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
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
}
} // namespace tolvin
