/*
 * Connects the audio file codes with std::error_code: makeAudioFileError pairs a code with the one
 * category object, and message turns the code into text. Error categories are compared by address,
 * so two errors with the same code are equal only because get returns the same object on each
 * call.
 */
#include "audio_files/audio_file_error.h"

namespace tolvin
{
const AudioFileError& AudioFileError::get() noexcept
{
    static const AudioFileError category;
    return category;
}

std::string AudioFileError::message (int code) const
{
    switch (code)
    {
        case fileDoesNotExist: return "File does not exist!";
        case failedToOpenFile: return "Failed to open file!";
        case invalidFormat: return "Audio file has an invalid format!";
        case unsupportedFormat: return "Unsupported audio file format!";
        case unsupportedBitDepth: return "Unsupported bit depth!";
        case metadataNotSupported: return "Format does not support metadata!";
        case failedToRead: return "Failed to read audio file!";
        case failedToWrite: return "Failed to write audio file!";
        case noChannels: return "Audio file has 0 channels!";
        case noSamples: return "Audio file has 0 samples!";
        case sampleRateNotSet: return "Sample rate not set!";
        case peakLevelTooLow: return "Peak level too low to normalise!";
        case audioNotLoaded: return "Audio has not been loaded!";
        default: return "Unknown error.";
    }
}

// A code of 0 would test as false, which callers take as success; the enum's values therefore
// start at 1.
std::error_code makeAudioFileError (int code) noexcept
{
    return { code, AudioFileError::get() };
}
} // namespace tolvin
