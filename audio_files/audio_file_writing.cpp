/*
 * Saves an AudioFileData's sample buffer to disk in a format picked from the file name's
 * extension. writeToFile runs its checks in a fixed order, sample rate, path, format, bit depth,
 * and returns the first error before anything is written. Only then does it make the format object
 * and run its writer inside the callback of writeFileAtomically, whose result decides between
 * success and an error code.
 */
#include "audio_files/audio_file_data.h"

#include "audio_files/audio_file_formats.h"
#include "audio_files/lossless_audio_format.h"
#include "foundation/atomic_file_write.h"
#include "foundation/borrowed_output_stream.h"

namespace tolvin
{
namespace
{
    // Gives null for FileFormat::other. writeToFile uses the result without a check, which holds
    // because it has already refused that kind.
    std::unique_ptr<juce::AudioFormat> makeFormat (AudioFileData::FileFormat kind)
    {
        switch (kind)
        {
            case AudioFileData::FileFormat::wav: return std::make_unique<juce::WavAudioFormat>();
            case AudioFileData::FileFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case AudioFileData::FileFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
            case AudioFileData::FileFormat::lossless: return std::make_unique<experimental::Lossless::AudioFormat>();
            case AudioFileData::FileFormat::other: break;
        }
        return nullptr;
    }
} // namespace

AudioFileData::FileFormat AudioFileData::getFileFormat (const juce::String& path)
{
    const auto formats = Formats::get();
    const auto* format = formats->findFormatForFileExtension (Formats::getExtension (path));
    // An extension that no registered format claims gives a null pointer; each cast then yields
    // null too and the function ends at other.
    if (dynamic_cast<const juce::WavAudioFormat*> (format) != nullptr)
        return FileFormat::wav;
    if (dynamic_cast<const juce::AiffAudioFormat*> (format) != nullptr)
        return FileFormat::aiff;
    if (dynamic_cast<const juce::FlacAudioFormat*> (format) != nullptr)
        return FileFormat::flac;
    if (dynamic_cast<const experimental::Lossless::AudioFormat*> (format) != nullptr)
        return FileFormat::lossless;
    return FileFormat::other;
}

// A depth refused here is reported as unsupportedBitDepth. One let through that the writer then
// declines would surface as failedToWrite, so this table has to match what the formats accept.
bool AudioFileData::isBitDepthSupported (std::uint32_t bits, FileFormat kind) noexcept
{
    switch (kind)
    {
        case FileFormat::wav: return bits == 8 || bits == 16 || bits == 24 || bits == 32;
        case FileFormat::aiff: return bits == 8 || bits == 16 || bits == 24;
        case FileFormat::flac: return bits == 16 || bits == 24;
        case FileFormat::lossless: return bits == 24;
        case FileFormat::other: break;
    }
    return false;
}

std::error_code AudioFileData::writeToFile (const juce::File& file, const juce::StringPairArray& metadata) const
{
    if (sampleRate == 0.0)
        return makeAudioFileError (AudioFileError::sampleRateNotSet);
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return makeAudioFileError (AudioFileError::failedToOpenFile);
    const auto kind = getFileFormat (file.getFullPathName());
    if (kind == FileFormat::other)
        return makeAudioFileError (AudioFileError::unsupportedFormat);
    if (! isBitDepthSupported (bitsPerSample, kind))
        return makeAudioFileError (AudioFileError::unsupportedBitDepth);

    // Written into a temporary sibling that replaces the file only once the
    // writer has finished, so a failure leaves an existing file as it was.
    const auto format = makeFormat (kind);
    bool opened = false;
    const auto written = writeFileAtomically (
        file,
        [&] (juce::OutputStream& output)
        {
            opened = true;
            // A JUCE writer deletes its stream, while output is only lent to this callback, so the
            // writer is given a separate heap object that it may delete.
            auto stream = std::make_unique<BorrowedOutputStream> (output);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
                stream.get(), sampleRate, numChannels, static_cast<int> (bitsPerSample), metadata, 0));
            // Without a writer the wrapper is still held by stream, which frees it; only an
            // existing writer has taken it over, hence the release comes after this check.
            if (writer == nullptr)
                return false;
            stream.release();
            if (! writer->writeFromFloatArrays (buffer.getArrayOfReadPointers(), buffer.getNumChannels(),
                                                buffer.getNumSamples()))
                return false;
            // JUCE writers complete their output when destroyed, so the writer has to go before
            // the callback reports success.
            writer.reset();
            return true;
        });
    if (written.wasOk())
        return {};
    // Without a temporary file nothing was opened; after it, the writing failed.
    return makeAudioFileError (opened ? AudioFileError::failedToWrite : AudioFileError::failedToOpenFile);
}
} // namespace tolvin
