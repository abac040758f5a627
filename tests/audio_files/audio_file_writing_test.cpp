/*
 * Writes short sine data to a temporary folder in several formats, reads the files back and checks
 * samples, loops, markers and error codes. The tests that carry metadata follow one path: fill an
 * AudioFileData, let fillWriterMetadata turn it into string pairs for one format kind, hand data
 * and pairs to writeToFile, then load the file into a new object and compare. The pairs must be
 * made before the write, since they go in as a separate argument. The refusal tests pass no pairs
 * and look at what is left on disk.
 */
#include "audio_files/audio_file_data.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvin::AudioFileData;
using tolvin::AudioFileError;
using Kind = AudioFileData::FileFormat;
using Marker = AudioFileData::Marker;

/** Stereo data of a slow sine, at 48 kHz. */
AudioFileData makeData (std::uint32_t bits, int numFrames = 3000, int numChannels = 2)
{
    AudioFileData data;
    data.sampleRate = 48000.0;
    data.bitsPerSample = bits;
    data.numChannels = static_cast<std::uint32_t> (numChannels);
    data.length = static_cast<std::uint32_t> (numFrames);
    data.buffer.setSize (numChannels, numFrames);
    // Channel c swings c + 1 times as fast as channel 0, so swapped channels show up in a
    // comparison. Frame 2999 of channel 1 is 0.5 · sin (59.98), about -0.14, which silence would
    // not match either.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            data.buffer.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> (i * (c + 1))));
    return data;
}

// load gives a value that is false on success. A failed load marks the test as failed but does not
// stop it, so the caller still gets the data and runs its own checks.
AudioFileData readBack (const juce::File& file)
{
    AudioFileData data;
    EXPECT_FALSE (data.load (std::make_unique<juce::FileInputStream> (file)));
    return data;
}

struct AudioFileWritingTest : testing::Test
{
    tolvin::test::TempFolder folder;
};

// Pairs an extension and a depth with the expected error code, 0 meaning that the write succeeded.
// One depth can pass in one format and fail in another: 32 bits go into a.wav but not into a.aif,
// and 8 bits go into a.wav but not into a.flac.
TEST_F (AudioFileWritingTest, TheExtensionAndBitDepthDecideWhetherAFileIsWritten)
{
    const struct
    {
        const char* name;
        std::uint32_t bits;
        int code;
    } cases[] = {
        { "a.aif", 32, AudioFileError::unsupportedBitDepth },
        { "a.wav", 32, 0 },
        { "a.wav", 8, 0 },
        { "a.aiff", 24, 0 },
        { "a.flac", 24, 0 },
        { "a.flac", 8, AudioFileError::unsupportedBitDepth },
        { "a.zloq", 24, 0 },
        { "a.zloq", 16, AudioFileError::unsupportedBitDepth },
        { "a.zloq", 32, AudioFileError::unsupportedBitDepth },
        { "a.ogg", 16, AudioFileError::unsupportedFormat },
        { "a.txt", 16, AudioFileError::unsupportedFormat },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.bits));
        const auto file = folder / c.name;
        // Names repeat in the table. The file that a.flac leaves at 24 bits would otherwise still
        // be there when 8 bits are refused, and the check for no file would fail.
        file.deleteFile();
        EXPECT_EQ (makeData (c.bits).writeToFile (file, {}).value(), c.code);
        EXPECT_EQ (file.existsAsFile(), c.code == 0) << "a refused write leaves no file";
        if (c.code == 0)
        {
            const auto back = readBack (file);
            EXPECT_EQ (back.length, 3000u);
            EXPECT_EQ (back.numChannels, 2u);
            EXPECT_EQ (back.bitsPerSample, c.bits);
            // An 8-bit sample moves in steps of 1/128, about 0.0078, hence the wider tolerance.
            // Comparing the last frame also catches audio that was cut short.
            EXPECT_NEAR (back.buffer.getSample (1, 2999), makeData (c.bits).buffer.getSample (1, 2999),
                         c.bits == 8 ? 1.0e-2 : 1.0e-4);
        }
    }
}

TEST_F (AudioFileWritingTest, AFailedWriteLeavesTheOldFileByteForByte)
{
    const struct
    {
        const char* name;
        AudioFileData data;
        int code;
    } cases[] = {
        { "old.ogg", makeData (16), AudioFileError::unsupportedFormat },
        { "old.aif", makeData (32), AudioFileError::unsupportedBitDepth },
        { "old.zloq", makeData (24, 100, 3), AudioFileError::failedToWrite },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / c.name;
        // Without the old file in place the checks below would prove nothing, so a failure here
        // ends the test.
        ASSERT_TRUE (file.replaceWithText ("what was there before"));
        EXPECT_EQ (c.data.writeToFile (file, {}).value(), c.code);
        EXPECT_EQ (file.loadFileAsString(), "what was there before");
        // The files of earlier cases stay in the folder, so the count is compared with itself
        // rather than with a fixed number. The two counts differ as soon as a hidden entry is
        // present.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (
                       juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                   folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"))
            << "no temporary file is left";
    }
}

// Writing does not create a missing parent folder, and a folder cannot be the target itself. Both
// calls run with a valid rate, so their error comes from the path; the rate is cleared only
// afterwards, with a path that would work.
TEST_F (AudioFileWritingTest, NothingIsOpenedWithoutARateOrAFolder)
{
    auto data = makeData (16);
    EXPECT_EQ (data.writeToFile (folder / "missing/a.wav", {}).value(), AudioFileError::failedToOpenFile);
    EXPECT_FALSE ((folder / "missing").exists());
    EXPECT_EQ (data.writeToFile (folder.get(), {}).value(), AudioFileError::failedToOpenFile);
    data.sampleRate = 0.0;
    EXPECT_EQ (data.writeToFile (folder / "a.wav", {}).value(), AudioFileError::sampleRateNotSet);
    EXPECT_FALSE ((folder / "a.wav").exists());
}

// loopEnd is the first frame after the loop, while the WAV metadata names the last frame inside
// it: 2000 goes out as 1999 and comes back as 2000. A missing step on either side would shift the
// loop by one frame at each save.
TEST_F (AudioFileWritingTest, AWavLoopGoesOutInclusiveAndComesBackExclusive)
{
    auto data = makeData (24);
    data.loopStart = 1000;
    data.loopEnd = 2000;
    data.rootNote = 62;
    // The framework writes the instrument values only with a key range.
    data.lowNote = 50;
    data.highNote = 70;
    data.gain = -3;
    juce::StringPairArray metadata;
    ASSERT_TRUE (data.fillWriterMetadata (metadata, Kind::wav));
    EXPECT_EQ (metadata["NumSampleLoops"], "1");
    EXPECT_EQ (metadata["Loop0Start"], "1000");
    EXPECT_EQ (metadata["Loop0End"], "1999");
    EXPECT_EQ (metadata["MidiUnityNote"], "62");
    EXPECT_EQ (metadata["NumCuePoints"], "0");

    const auto file = folder / "loop.wav";
    ASSERT_FALSE (data.writeToFile (file, metadata));
    // The raw value in the file is still 1999, so the step back to an exclusive end belongs to
    // load and not to the writer.
    EXPECT_EQ (AudioFileData::readMetadataValues (file)["Loop0End"], "1999");
    const auto back = readBack (file);
    EXPECT_EQ (back.loopStart, 1000u);
    EXPECT_EQ (back.loopEnd, 2000u);
    EXPECT_EQ (back.rootNote, 62);
    EXPECT_EQ (back.gain, -3);
    EXPECT_EQ (back.highNote, 70);
}

// An AIFF loop refers to cue identifiers, which are the cue's index plus one. The loop start at
// 500 reuses the marker already there, identifier 2; no marker stands at 900, so a third cue with
// an empty label is added for the end. The end stays 900 here, without the WAV step of one.
TEST_F (AudioFileWritingTest, AnAiffLoopIsTiedToCuePointsOldAndNew)
{
    auto data = makeData (16);
    data.rootNote = 60;
    data.markers = { { 100, "hit", std::nullopt }, { 500, "start", std::nullopt } };
    data.loopStart = 500;
    data.loopEnd = 900;
    juce::StringPairArray metadata;
    ASSERT_TRUE (data.fillWriterMetadata (metadata, Kind::aiff));
    EXPECT_EQ (metadata["NumCuePoints"], "3");
    EXPECT_EQ (metadata["Cue0Offset"], "100");
    EXPECT_EQ (metadata["Cue1Offset"], "500");
    EXPECT_EQ (metadata["Cue2Identifier"], "3");
    EXPECT_EQ (metadata["Cue2Offset"], "900");
    EXPECT_EQ (metadata["Loop0Type"], "1");
    EXPECT_EQ (metadata["Loop0StartIdentifier"], "2");
    EXPECT_EQ (metadata["Loop0EndIdentifier"], "3");
    EXPECT_EQ (metadata["NumCueLabels"], "3");
    EXPECT_TRUE (metadata.containsKey ("CueLabel2Text"));
    EXPECT_EQ (metadata["CueLabel2Text"], "");
    EXPECT_EQ (metadata["NumCueNotes"], "0");

    const auto file = folder / "loop.aif";
    ASSERT_FALSE (data.writeToFile (file, metadata));
    const auto back = readBack (file);
    EXPECT_EQ (back.loopStart, 500u);
    EXPECT_EQ (back.loopEnd, 900u);
    EXPECT_EQ (back.rootNote, 60);
    // The cues that the loop refers to are not handed back as markers, so the marker "start" at
    // 500 is gone after the round trip while "hit" remains.
    EXPECT_EQ (back.markers, (std::vector<Marker> { { 100, "hit", std::nullopt } }));
}

// Each marker gets a label, but a note is written only for the marker that has one, tied to it by
// identifier 1 for index 0. The missing text therefore comes back as an empty string and no longer
// as nullopt, as the last check expects.
TEST_F (AudioFileWritingTest, AMarkerWithANoteAndNoTextGetsAnEmptyLabelAndItsNote)
{
    auto data = makeData (16);
    data.markers = { { 10, std::nullopt, "quiet" }, { 20, "two", std::nullopt } };
    juce::StringPairArray metadata;
    ASSERT_TRUE (data.fillWriterMetadata (metadata, Kind::wav));
    EXPECT_EQ (metadata["NumSampleLoops"], "0");
    EXPECT_EQ (metadata["NumCueLabels"], "2");
    EXPECT_EQ (metadata["CueLabel0Text"], "");
    EXPECT_EQ (metadata["NumCueNotes"], "1");
    EXPECT_EQ (metadata["CueNote0Identifier"], "1");
    EXPECT_EQ (metadata["CueNote0Text"], "quiet");

    const auto file = folder / "markers.wav";
    ASSERT_FALSE (data.writeToFile (file, metadata));
    EXPECT_EQ (readBack (file).markers,
               (std::vector<Marker> { { 10, juce::String(), "quiet" }, { 20, "two", std::nullopt } }));
}

// For these kinds fillWriterMetadata returns false and adds no pairs, even though the data has a
// root note and a marker.
TEST_F (AudioFileWritingTest, FlacAndLosslessTakeNoMetadata)
{
    auto data = makeData (24);
    data.rootNote = 1;
    data.markers = { { 3, "x", std::nullopt } };
    for (const auto kind : { Kind::flac, Kind::lossless, Kind::other })
    {
        juce::StringPairArray metadata;
        EXPECT_FALSE (data.fillWriterMetadata (metadata, kind));
        EXPECT_EQ (metadata.size(), 0);
    }
    // A missing file, a folder and an empty path each give an empty set of values, so a caller
    // needs no check of its own first.
    EXPECT_EQ (AudioFileData::readMetadataValues (folder / "missing.wav").size(), 0);
    EXPECT_EQ (AudioFileData::readMetadataValues (folder.get()).size(), 0);
    EXPECT_EQ (AudioFileData::readMetadataValues (juce::File()).size(), 0);
}
} // namespace
