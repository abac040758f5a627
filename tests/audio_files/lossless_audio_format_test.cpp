/*
 * Checks the lossless format class through the interface that the audio framework calls: its
 * stated abilities, the creation of writers and the creation of readers. Much of it concerns who
 * owns a stream after each call. A writer or reader that was created takes the stream over, while
 * a refused writer leaves it with the caller and a refused reader deletes it only on request. The
 * tests use memory streams, and one of these reports its own destruction.
 */
#include "audio_files/lossless_audio_format.h"
#include "tests/audio_files/lossless_files.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::experimental::Lossless::AudioFormat;
using namespace tolvin::test;

/** A memory stream that says when it is destroyed. */
struct WatchedInput : juce::MemoryInputStream
{
    // The bytes are not copied, so the block must outlive the stream, and so must the flag, which
    // is set in the destructor.
    WatchedInput (const juce::MemoryBlock& data, bool& destroyedFlag)
        : juce::MemoryInputStream (data, false), destroyed (destroyedFlag)
    {
    }
    ~WatchedInput() override { destroyed = true; }
    bool& destroyed;
};

juce::MemoryBlock makeWavFile()
{
    juce::MemoryBlock file;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (file, false), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> samples (1, 100);
    samples.clear();
    writer->writeFromAudioSampleBuffer (samples, 0, 100);
    // Destroying the writer completes the WAV header and destroys the stream it owns, which trims
    // the block to the bytes written. It has to happen before the block is returned.
    writer.reset();
    return file;
}

TEST (LosslessAudioFormatTest, AnswersTheFrameworksQuestions)
{
    AudioFormat format;
    EXPECT_EQ (format.getFormatName(), "Tolvin Lossless file");
    EXPECT_EQ (format.getFileExtensions(), juce::StringArray { ".zloq" });
    EXPECT_EQ (format.getPossibleSampleRates(), (juce::Array<int> { 44100, 48000, 88200, 96000, 192000 }));
    EXPECT_EQ (format.getPossibleBitDepths(), juce::Array<int> { 24 });
    EXPECT_TRUE (format.canDoMono());
    EXPECT_TRUE (format.canDoStereo());
    EXPECT_TRUE (format.isCompressed());
    EXPECT_TRUE (format.getQualityOptions().isEmpty());
    EXPECT_TRUE (format.canHandleFile (juce::File ("/tmp/take.ZLOQ")));
    EXPECT_TRUE (format.isChannelLayoutSupported (juce::AudioChannelSet::mono()));
    EXPECT_TRUE (format.isChannelLayoutSupported (juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (format.isChannelLayoutSupported (juce::AudioChannelSet::create5point1()));
    // Two discrete channels are refused although stereo is accepted, so the layout itself counts
    // and not just the number of channels.
    EXPECT_FALSE (format.isChannelLayoutSupported (juce::AudioChannelSet::discreteChannels (2)));
}

// The rate of 22050 is not in the format's list, yet mono and stereo at 24 bits still get a
// writer, so depth and channel count alone decide between these cases.
TEST (LosslessAudioFormatTest, WritersComeOnlyFor24BitsInOneOrTwoChannels)
{
    AudioFormat format;
    struct Case
    {
        const char* what;
        unsigned int channels;
        int bits;
        bool writer;
    };
    const Case cases[] = {
        { "16 bits", 2, 16, false },        { "32 bits", 1, 32, false }, { "no channels", 0, 24, false },
        { "three channels", 3, 24, false }, { "mono", 1, 24, true },     { "stereo", 2, 24, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stream = std::make_unique<juce::MemoryOutputStream>();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), 22050.0, c.channels, c.bits, {}, 0));
        EXPECT_EQ (writer != nullptr, c.writer);
        // A created writer deletes the stream itself, so the local pointer must let go or the
        // stream would be deleted twice. After a refusal the stream must still be alive, which the
        // one-byte write exercises.
        if (writer != nullptr)
            stream.release();
        else
            stream->writeByte (1); // still the caller's
    }
    EXPECT_EQ (format.createWriterFor (nullptr, 48000.0, 2u, 24, {}, 0), nullptr);

    auto stream = std::make_unique<juce::MemoryOutputStream>();
    EXPECT_EQ (format.createWriterFor (stream.get(), 48000.0, juce::AudioChannelSet::create5point1(), 24, {}, 0),
               nullptr);
}

// The inner scope destroys the writer, and with it the output stream, before the rate is read from
// bytes 12 to 15 of the header.
TEST (LosslessAudioFormatTest, AnAcceptedRateOutsideTheListIsWrittenAsGiven)
{
    AudioFormat format;
    juce::MemoryBlock file;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (file, false), 22050.0, 1u, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        EXPECT_EQ (writer->getFormatName(), "Tolvin Lossless file");
    }
    EXPECT_EQ (bigEndianAt (file, 12), 22050u);
}

// With deleteStream false the refused stream is still the caller's and is deleted here; with true
// it is already gone, and a second delete would be an error.
TEST (LosslessAudioFormatTest, AStreamOfAnotherFormatGivesNoReaderAndGoesOnlyWhenAsked)
{
    AudioFormat format;
    const auto wav = makeWavFile();
    for (const bool deleteStream : { false, true })
    {
        SCOPED_TRACE (deleteStream);
        bool destroyed = false;
        auto* stream = new WatchedInput (wav, destroyed);
        EXPECT_EQ (format.createReaderFor (stream, deleteStream), nullptr);
        EXPECT_EQ (destroyed, deleteStream);
        if (! destroyed)
            delete stream;
    }

    bool destroyed = false;
    const auto file = encodeFile (makeRamp (2, 1000));
    // False covers only the refusal. Once a reader exists it owns the stream, so resetting the
    // reader must set the flag. The file and the flag are declared first and therefore outlive the
    // reader.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new WatchedInput (file, destroyed), false));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_TRUE (reader->metadataValues.getAllKeys().isEmpty());
    reader.reset();
    EXPECT_TRUE (destroyed) << "the reader owns the stream";
}
} // namespace
