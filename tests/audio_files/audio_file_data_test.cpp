/*
 * Checks the parts of the audio file data that need no real file: the error codes and their texts,
 * the state of a new object, the sharing of the format list and the two ways a path is examined.
 * One path function cuts out the extension as it is written, the other maps a path to a kind of
 * file and ignores case. New objects hold a share of one format list, which lives as long as one
 * of its shares does.
 */
#include "audio_files/audio_file_data.h"
#include "audio_files/audio_file_formats.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::AudioFileData;
using tolvin::AudioFileError;

TEST (AudioFileErrorTest, EveryCodeHasItsMessageInOneCategory)
{
    // In the order of the codes, which start at 1 because 0 means success: code 1 is messages[0]
    // and code 13 is messages[12].
    const char* messages[] = {
        "File does not exist!",           "Failed to open file!",        "Audio file has an invalid format!",
        "Unsupported audio file format!", "Unsupported bit depth!",      "Format does not support metadata!",
        "Failed to read audio file!",     "Failed to write audio file!", "Audio file has 0 channels!",
        "Audio file has 0 samples!",      "Sample rate not set!",        "Peak level too low to normalise!",
        "Audio has not been loaded!",
    };
    for (int code = 1; code <= 13; ++code)
        EXPECT_EQ (tolvin::makeAudioFileError (code).message(), messages[code - 1]) << code;

    // The first number after the known codes still gives a usable error with a general text.
    const auto unknown = tolvin::makeAudioFileError (14);
    EXPECT_EQ (unknown.message(), "Unknown error.");
    EXPECT_STREQ (unknown.category().name(), "Audio file error");
    // Error codes compare their categories by address, so two category objects would make equal
    // codes differ.
    EXPECT_EQ (&unknown.category(), &tolvin::makeAudioFileError (AudioFileError::noSamples).category());
    EXPECT_FALSE (std::error_code()) << "success is the default code";
}

TEST (AudioFileDataTest, StartsEmptyWithAShareOfTheFormatList)
{
    const AudioFileData data;
    ASSERT_NE (data.formats, nullptr);
    EXPECT_EQ (data.buffer.getNumChannels(), 0);
    EXPECT_EQ (data.sampleRate, 0.0);
    EXPECT_EQ (data.length, 0u);
    EXPECT_EQ (data.bitsPerSample, 0u);
    EXPECT_FALSE (data.loopStart.has_value());
    EXPECT_FALSE (data.gain.has_value());
    EXPECT_TRUE (data.markers.empty());
}

TEST (AudioFileDataTest, LiveObjectsShareOneFormatListAndALaterOneGetsANewList)
{
    // A weak pointer watches the list without keeping it alive.
    std::weak_ptr<AudioFileData::Formats> first;
    {
        // Both objects must live at the same time to share; at the end of the block the last share
        // goes, and the list with it.
        const AudioFileData a, b;
        EXPECT_EQ (a.formats, b.formats);
        first = a.formats;
    }
    EXPECT_TRUE (first.expired());
    const AudioFileData c;
    EXPECT_NE (c.formats, nullptr);
}

TEST (AudioFileDataTest, ExtensionsStartAfterTheLastFolderSeparatorOfEitherKind)
{
    // A dot before the last separator belongs to a folder: "dir.v2/take" has no extension. The dot
    // is part of the result, so "take." gives ".", and the case is kept.
    const struct
    {
        const char* path;
        const char* extension;
    } cases[] = {
        { "take.wav", ".wav" },
        { "a/b.c/take.FLAC", ".FLAC" },
        { "dir.v2\\take", "" },
        { "dir.v2/take", "" },
        { "take", "" },
        { "", "" },
        { "C:\\x.y\\take.zloq", ".zloq" },
        { "take.", "." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioFileData::Formats::getExtension (c.path), c.extension) << c.path;
}

TEST (AudioFileDataTest, PathsMapToTheFormatsTheSystemWrites)
{
    using Kind = AudioFileData::FileFormat;
    // A bare "wav" has no dot and so no extension, which makes it "other". "a.ogg" is "other" too,
    // although the format list knows that extension.
    const struct
    {
        const char* path;
        Kind kind;
    } cases[] = {
        { "a.wav", Kind::wav },       { "a.bwf", Kind::wav },          { "a.aiff", Kind::aiff },
        { "a.aif", Kind::aiff },      { "a.flac", Kind::flac },        { "a.zloq", Kind::lossless },
        { "A.ZLOQ", Kind::lossless }, { "a.ogg", Kind::other },        { "a.txt", Kind::other },
        { "wav", Kind::other },       { "dir.wav/take", Kind::other },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioFileData::getFileFormat (c.path), c.kind) << c.path;
}
} // namespace
