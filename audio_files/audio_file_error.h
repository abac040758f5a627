#pragma once

#include <string>
#include <system_error>

namespace tolvin
{
/** The failures of reading, writing and processing audio files ("Audio file
    error"); success is the default std::error_code. */
class AudioFileError final : public std::error_category
{
public:
    enum Code : int
    {
        fileDoesNotExist = 1,
        failedToOpenFile = 2,
        invalidFormat = 3,
        unsupportedFormat = 4,
        unsupportedBitDepth = 5,
        metadataNotSupported = 6,
        failedToRead = 7,
        failedToWrite = 8,
        noChannels = 9,
        noSamples = 10,
        sampleRateNotSet = 11,
        peakLevelTooLow = 12,
        audioNotLoaded = 13
    };

    /** The process's one category, made on first use. */
    static const AudioFileError& get() noexcept;

    const char* name() const noexcept override { return "Audio file error"; }
    /** The code's text ("Unsupported bit depth!"), "Unknown error." for any other value. */
    std::string message (int code) const override;
};

/** The error of the code in the audio file category. */
std::error_code makeAudioFileError (int code) noexcept;
} // namespace tolvin
