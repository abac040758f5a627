/*
 * Checks how audio files become samples, properties and metadata. Real files are written in memory
 * by JUCE's writers or the project's test encoder and go through createReader() or load(). Cases
 * that depend only on numbers or keys use a reader without a file and call readSamples() or
 * readMetadata() directly. The metadata tests give cue points, labels and loops as JUCE's string
 * keys and compare the markers, loop and sampler values that come out. Some bytes of valid files
 * are then changed, to see that false sizes and counts are refused.
 */
#include "audio_files/audio_file_data.h"
#include "audio_files/audio_file_formats.h"
#include "tests/audio_files/lossless_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using tolvin::AudioFileData;
using tolvin::AudioFileError;
using Marker = AudioFileData::Marker;

/** A file of a slow sine written by the framework's own writer with the keys given. */
juce::MemoryBlock writeWithFramework (juce::AudioFormat& format, int numChannels, int numFrames, int bits,
                                      const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock file;
    // The writer takes over the stream, which writes into the block, so the block must outlive the
    // writer.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (file, false), 48000.0,
                                static_cast<unsigned int> (numChannels), bits, metadata, 0));
    juce::AudioBuffer<float> samples (numChannels, numFrames);
    // The second channel is the same sine one frame ahead, so the channels are not identical.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            samples.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> (i + c)));
    writer->writeFromAudioSampleBuffer (samples, 0, numFrames);
    // The writer has to go before the block is returned: its destructor completes the header and
    // flushes the stream.
    writer.reset();
    return file;
}

std::unique_ptr<juce::InputStream> streamOf (const juce::MemoryBlock& file)
{
    // The stream keeps its own copy of the bytes, so callers may pass a temporary block.
    return std::make_unique<juce::MemoryInputStream> (file, true);
}

/** A reader of nothing but its properties and metadata. */
struct PropertyReader : juce::AudioFormatReader
{
    PropertyReader (unsigned int bits, juce::int64 frames, juce::StringPairArray metadata = {})
        : juce::AudioFormatReader (nullptr, "properties")
    {
        // The rate and the single channel are fixed, since the tests vary only the depth, the
        // length and the metadata.
        sampleRate = 44100.0;
        numChannels = 1;
        bitsPerSample = bits;
        lengthInSamples = frames;
        metadataValues = std::move (metadata);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int offset, juce::int64, int numSamples) override
    {
        // A caller may leave out a channel by passing null for it. The rest get silence, and
        // reading always succeeds, so an error in a test comes from the properties.
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n (destChannels[c] + offset, numSamples, 0);
        return true;
    }
};

juce::StringPairArray keys (std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    juce::StringPairArray metadata;
    // Setting a key again replaces its value, so numbered keys such as Cue0 and Cue1 are needed
    // for repeated entries.
    for (const auto& [key, value] : pairs)
        metadata.set (key, value);
    return metadata;
}

TEST (AudioFileReadingTest, TheHintIsTriedFirstAndEveryFormatAfter)
{
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;
    const auto flacFile = writeWithFramework (flac, 2, 1000, 16);
    const auto wavFile = writeWithFramework (wav, 1, 500, 16);
    // The hint is only a first guess: the FLAC file called "take.wav" must still be opened as
    // FLAC, and a hint without a usable extension must not prevent reading.
    const struct
    {
        const char* what;
        const juce::MemoryBlock& file;
        const char* hint;
        const char* format;
    } cases[] = {
        { "FLAC with a WAV hint", flacFile, "take.wav", "FLAC file" },
        { "WAV whose only dot lies in a folder", wavFile, "dir.v2\\take", "WAV file" },
        { "WAV whose only dot lies in a folder with slashes", wavFile, "dir.v2/take", "WAV file" },
        { "WAV without a hint", wavFile, "", "WAV file" },
        { "WAV with an unknown extension", wavFile, "take.txt", "WAV file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::error_code error;
        const auto reader = AudioFileData::createReader (streamOf (c.file), c.hint, error);
        ASSERT_NE (reader, nullptr);
        EXPECT_FALSE (error);
        EXPECT_EQ (reader->getFormatName(), c.format);
    }

    // A missing stream and unreadable contents are told apart by their codes, though both give no
    // reader.
    std::error_code error;
    EXPECT_EQ (AudioFileData::createReader (nullptr, "take.wav", error), nullptr);
    EXPECT_EQ (error, tolvin::makeAudioFileError (AudioFileError::failedToOpenFile));
    // The 9 bytes are the letters and the space without the closing zero.
    EXPECT_EQ (AudioFileData::createReader (streamOf (juce::MemoryBlock ("not audio", 9)), "take.wav", error), nullptr);
    EXPECT_EQ (error, tolvin::makeAudioFileError (AudioFileError::invalidFormat));
}

TEST (AudioFileReadingTest, LoadingReadsTheSamplesAsFloatsWithTheProperties)
{
    const auto samples = tolvin::test::makeNoise (2, 700);
    AudioFileData data;
    ASSERT_FALSE (data.load (streamOf (tolvin::test::encodeFile (samples, 96000.0))));
    EXPECT_EQ (data.sampleRate, 96000.0);
    EXPECT_EQ (data.length, 700u);
    EXPECT_EQ (data.numChannels, 2u);
    EXPECT_EQ (data.bitsPerSample, 24u);
    ASSERT_EQ (data.buffer.getNumSamples(), 700);
    // The last frame of the last channel shows that the whole buffer was filled. Full scale is
    // 2^31 - 1, and the tolerance of 1e-6 leaves room for the rounding to 24 bits, whose step is
    // about 1.2e-7.
    EXPECT_NEAR (data.buffer.getSample (1, 699), static_cast<double> (samples[1][699]) / 2147483647.0, 1.0e-6);
    EXPECT_TRUE (data.markers.empty());
}

TEST (AudioFileReadingTest, PropertiesDecideWhatIsRead)
{
    // Without a count, the rest of the file is read: 4000 - 1000 = 3000 frames. A count is not cut
    // at the end: from frame 3990 a count of 20 reaches 4010, and the buffer still has 20 frames.
    // A start outside 0 to 3999 is an error whether or not a count is given.
    const struct
    {
        const char* what;
        unsigned int bits;
        juce::int64 frames;
        std::int32_t start;
        std::optional<std::int32_t> count;
        int code;
        int framesRead;
    } cases[] = {
        { "12 bits", 12, 4000, 0, {}, AudioFileError::unsupportedBitDepth, 0 },
        { "no frames", 16, 0, 0, {}, AudioFileError::noSamples, 0 },
        { "the rest from frame 1000", 16, 4000, 1000, {}, 0, 3000 },
        { "a count past the end", 16, 4000, 3990, 20, 0, 20 },
        { "a start at the end", 16, 4000, 4000, {}, AudioFileError::noSamples, 0 },
        { "a start beyond the end", 32, 4000, 5000, {}, AudioFileError::noSamples, 0 },
        { "a start beyond the end with a count", 8, 4000, 5000, 10, AudioFileError::noSamples, 0 },
        { "a negative start", 24, 4000, -1, {}, AudioFileError::noSamples, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PropertyReader reader (c.bits, c.frames);
        AudioFileData data;
        const auto error = data.readSamples (reader, c.start, c.count);
        EXPECT_EQ (error.value(), c.code);
        EXPECT_EQ (data.buffer.getNumSamples(), c.framesRead);
        // Holds for the failing cases too, so a caller can see the length of a file that was
        // refused.
        EXPECT_EQ (data.length, static_cast<std::uint32_t> (c.frames)) << "the properties are copied first";
    }
}

TEST (AudioFileReadingTest, AWavLoopsInclusiveEndBecomesAnExclusiveOne)
{
    juce::WavAudioFormat wav;
    const auto file = writeWithFramework (wav, 1, 3000, 24,
                                          keys ({ { "NumSampleLoops", "1" },
                                                  { "Loop0Start", "1000" },
                                                  { "Loop0End", "1999" },
                                                  { "MidiUnityNote", "64" },
                                                  { "LowNote", "40" },
                                                  { "HighNote", "80" },
                                                  { "LowVelocity", "1" } }));
    AudioFileData data;
    ASSERT_FALSE (data.load (streamOf (file)));
    EXPECT_EQ (data.bitsPerSample, 24u);
    EXPECT_EQ (data.loopStart, 1000u);
    // The key names the last frame inside the loop, 1999, while loopEnd is the frame after it. The
    // loop length is then simply 2000 - 1000 = 1000.
    EXPECT_EQ (data.loopEnd, 2000u);
    EXPECT_EQ (data.rootNote, 64);
    EXPECT_EQ (data.lowVelocity, 1);
    EXPECT_EQ (data.highNote, 80);
}

TEST (AudioFileReadingTest, AnAiffSustainLoopIsFoundThroughItsMarkersWhichAreThenDropped)
{
    juce::AiffAudioFormat aiff;
    // An AIFF loop names markers, not frames: identifier 1 leads to offset 500 and identifier 2 to
    // 900. Unlike the WAV end, the 900 is taken without adding 1. The two markers serve only the
    // loop and disappear from the list, which leaves "hit" at 100.
    const auto file = writeWithFramework (aiff, 1, 1000, 16,
                                          keys ({ { "NumCuePoints", "3" },
                                                  { "Cue0Identifier", "1" },
                                                  { "Cue0Offset", "500" },
                                                  { "Cue1Identifier", "2" },
                                                  { "Cue1Offset", "900" },
                                                  { "Cue2Identifier", "3" },
                                                  { "Cue2Offset", "100" },
                                                  { "NumCueLabels", "3" },
                                                  { "CueLabel0Identifier", "1" },
                                                  { "CueLabel0Text", "start" },
                                                  { "CueLabel1Identifier", "2" },
                                                  { "CueLabel1Text", "end" },
                                                  { "CueLabel2Identifier", "3" },
                                                  { "CueLabel2Text", "hit" },
                                                  { "MidiUnityNote", "60" },
                                                  { "Loop0Type", "1" },
                                                  { "Loop0StartIdentifier", "1" },
                                                  { "Loop0EndIdentifier", "2" } }));
    AudioFileData data;
    ASSERT_FALSE (data.load (streamOf (file)));
    EXPECT_EQ (data.loopStart, 500u);
    EXPECT_EQ (data.loopEnd, 900u);
    EXPECT_EQ (data.rootNote, 60);
    EXPECT_EQ (data.markers, (std::vector<Marker> { { 100, "hit", std::nullopt } }));
}

TEST (AudioFileReadingTest, WavCuePointsComeBackInOrderWithTheirTexts)
{
    juce::WavAudioFormat wav;
    // Texts belong to a cue point by identifier, not by position, so "chorus" and "loud" stay with
    // the cue at 300 when sorting by offset moves it from first to last. Points without a text
    // keep empty optionals.
    const auto file = writeWithFramework (wav, 2, 1000, 16,
                                          keys ({ { "NumCuePoints", "3" },
                                                  { "Cue0Identifier", "1" },
                                                  { "Cue0Offset", "300" },
                                                  { "Cue1Identifier", "2" },
                                                  { "Cue1Offset", "100" },
                                                  { "Cue2Identifier", "3" },
                                                  { "Cue2Offset", "200" },
                                                  { "NumCueLabels", "1" },
                                                  { "CueLabel0Identifier", "1" },
                                                  { "CueLabel0Text", "chorus" },
                                                  { "NumCueNotes", "1" },
                                                  { "CueNote0Identifier", "1" },
                                                  { "CueNote0Text", "loud" } }));
    AudioFileData data;
    ASSERT_FALSE (data.load (streamOf (file)));
    EXPECT_EQ (data.markers, (std::vector<Marker> { { 100, std::nullopt, std::nullopt },
                                                    { 200, std::nullopt, std::nullopt },
                                                    { 300, "chorus", "loud" } }));
    EXPECT_FALSE (data.loopStart.has_value());
}

TEST (AudioFileReadingTest, MetadataNumbersSaturateAndCountsStopAtTheLastKey)
{
    // Each case has its own check because each looks at different fields.
    const struct
    {
        const char* what;
        juce::StringPairArray metadata;
        std::function<void (const AudioFileData&)> check;
    } cases[] = {
        { "a loop end that would wrap stays unset",
          keys ({ { "MetaDataSource", "WAV" }, { "Loop0Start", "5" }, { "Loop0End", "4294967295" } }),
          [] (const AudioFileData& d)
          {
              EXPECT_EQ (d.loopStart, 5u);
              // The exclusive end would be 4294967295 + 1, which does not fit in 32 bits and would
              // become 0. The start is kept all the same.
              EXPECT_FALSE (d.loopEnd.has_value());
          } },
        { "a negative loop start stays unset", keys ({ { "MetaDataSource", "WAV" }, { "Loop0Start", "-3" } }),
          [] (const AudioFileData& d) { EXPECT_FALSE (d.loopStart.has_value()); } },
        { "sampler values saturate",
          keys ({ { "MidiUnityNote", "99999999999999999999999" }, { "Gain", "-4000000000" }, { "Detune", " +12x" } }),
          [] (const AudioFileData& d)
          {
              // A number too large for the field stops at the limit of its type, and one too small
              // at the lower limit.
              EXPECT_EQ (d.rootNote, std::numeric_limits<std::int32_t>::max());
              EXPECT_EQ (d.gain, std::numeric_limits<std::int32_t>::min());
              // Leading spaces and a plus sign are accepted, and reading stops at the first
              // character that is no digit.
              EXPECT_EQ (d.detune, 12);
          } },
        { "letters read as 0 and empty values as nothing", keys ({ { "LowNote", "abc" }, { "HighNote", "" } }),
          [] (const AudioFileData& d)
          {
              EXPECT_EQ (d.lowNote, 0);
              // An empty value counts as absent, which differs from a value of 0.
              EXPECT_FALSE (d.highNote.has_value());
          } },
        { "a count of 2^31 cue points stops at the first missing one",
          keys ({ { "MetaDataSource", "WAV" },
                  { "NumCuePoints", "2147483648" },
                  { "Cue0Identifier", "1" },
                  { "Cue0Offset", "40" },
                  { "NumCueLabels", "2147483648" } }),
          [] (const AudioFileData& d) {
              // The claimed count does not fit in a signed 32-bit number. The search ends at the
              // missing Cue1 keys, so its length depends on the keys present and not on the claim.
              EXPECT_EQ (d.markers, (std::vector<Marker> { { 40, {}, {} } }));
          } },
        { "keys ignore case", keys ({ { "metadatasource", "WAV" }, { "LOOP0START", "7" }, { "loop0end", "8" } }),
          [] (const AudioFileData& d)
          {
              EXPECT_EQ (d.loopStart, 7u);
              // The inclusive end 8 becomes 9, as with keys in their usual case.
              EXPECT_EQ (d.loopEnd, 9u);
          } },
        { "an AIFF loop needs type 1",
          keys ({ { "MetaDataSource", "AIFF" },
                  { "Loop0StartIdentifier", "1" },
                  { "Loop0EndIdentifier", "1" },
                  { "NumCuePoints", "1" },
                  { "Cue0Identifier", "1" },
                  { "Cue0Offset", "4" } }),
          [] (const AudioFileData& d)
          {
              // There is no Loop0Type key here, so the identifiers are not followed. Without a
              // loop, the marker they name stays in the list.
              EXPECT_FALSE (d.loopStart.has_value());
              EXPECT_EQ (d.markers.size(), 1u);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Only 10 frames long, yet the case with a cue at 40 expects it back: offsets are not
        // limited to the length.
        PropertyReader reader (16, 10, c.metadata);
        AudioFileData data;
        ASSERT_FALSE (data.readMetadata (reader));
        c.check (data);
    }
}

TEST (AudioFileReadingTest, MetadataChunksThatClaimMoreThanTheFileHoldsAreRefused)
{
    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    const auto withMarker = writeWithFramework (aiff, 1, 100, 16,
                                                keys ({ { "NumCuePoints", "1" },
                                                        { "Cue0Identifier", "1" },
                                                        { "Cue0Offset", "5" },
                                                        { "NumCueLabels", "1" },
                                                        { "CueLabel0Identifier", "1" },
                                                        { "CueLabel0Text", "x" } }));
    // The keys for the WAV file come from fillWriterMetadata(), so the cue is laid out as the
    // program itself would write it.
    AudioFileData marked;
    marked.markers = { { 5, "x", std::nullopt } };
    juce::StringPairArray cueKeys;
    marked.fillWriterMetadata (cueKeys, AudioFileData::FileFormat::wav);
    const auto withCue = writeWithFramework (wav, 1, 100, 16, cueKeys);
    const auto find = [] (const juce::MemoryBlock& file, const char* name)
    {
        // Adding 4 to the index, instead of subtracting it from the size, keeps the unsigned
        // comparison right for files shorter than a name.
        for (std::size_t i = 0; i + 4 <= file.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (file.getData()) + i, name, 4) == 0)
                return i;
        // Records the failure and goes on, because a lambda that returns a position cannot use the
        // fatal form, which returns nothing.
        ADD_FAILURE() << "no " << name << " chunk";
        return std::size_t {};
    };
    // Works on a copy, so every case starts from the same valid file.
    const auto changed = [] (juce::MemoryBlock file, std::size_t at, std::initializer_list<juce::uint8> bytes)
    {
        for (const auto byte : bytes)
            file[at++] = static_cast<char> (byte);
        return file;
    };
    // A chunk has a name of 4 bytes, a size of 4 bytes and then its contents, so + 4 reaches the
    // size and + 8 the first field. AIFF stores the high byte first: 0b b8 is 3000 channels, or
    // 6000 bytes a frame where the file has 2. WAV stores the low byte first: 02 00 00 00 is a
    // size of 2, less than the 4 bytes of a label's identifier. The two unchanged files show that
    // valid chunks still pass.
    const struct
    {
        const char* what;
        juce::MemoryBlock file;
        bool refused;
    } cases[] = {
        { "an AIFF file with a marker", withMarker, false },
        { "65535 markers in a chunk of one", changed (withMarker, find (withMarker, "MARK") + 8, { 0xff, 0xff }),
          true },
        { "a WAV file with a cue point", withCue, false },
        { "3000 channels of 16 bits", changed (withMarker, find (withMarker, "COMM") + 8, { 0x0b, 0xb8 }), true },
        { "a label longer than its list", changed (withCue, find (withCue, "labl") + 4, { 0x00, 0x00, 0x00, 0x80 }),
          true },
        { "a label too short for its identifier",
          changed (withCue, find (withCue, "labl") + 4, { 0x02, 0x00, 0x00, 0x00 }), true },
        { "a cue chunk longer than the file", changed (withCue, find (withCue, "cue ") + 4, { 0xf0, 0xff, 0xff, 0x7f }),
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::error_code error;
        const auto reader = AudioFileData::createReader (streamOf (c.file), "", error);
        EXPECT_EQ (reader == nullptr, c.refused);
        // A refusal must give the error along with the null reader, and an accepted file must
        // leave the code at 0.
        EXPECT_EQ (error.value(), c.refused ? AudioFileError::invalidFormat : 0);
    }
}

TEST (AudioFileReadingTest, ALaterCuePointWithTheSameIdentifierGivesTheOffset)
{
    // Three cue points share identifier 7. The second replaces the 10 of the first with 20, and
    // the third has no offset to give, so 20 stands.
    const auto metadata = keys ({ { "NumCuePoints", "3" },
                                  { "Cue0Identifier", "7" },
                                  { "Cue0Offset", "10" },
                                  { "Cue1Identifier", "7" },
                                  { "Cue1Offset", "20" },
                                  { "Cue2Identifier", "7" },
                                  { "Cue2Offset", "" } });
    EXPECT_EQ (AudioFileData::findCueOffset (metadata, "7"), 20u);
    EXPECT_FALSE (AudioFileData::findCueOffset (metadata, "8").has_value());
    // The last argument picks the kind of text and completes the key names, as in CueNote0Text. A
    // text that is there but empty comes back as an empty string.
    EXPECT_EQ (
        AudioFileData::findCueText (
            keys ({ { "NumCueNotes", "1" }, { "CueNote0Identifier", "7" }, { "CueNote0Text", "" } }), "7", "Note"),
        juce::String());
}
} // namespace
