/*
 * Writes short files into memory and checks them either byte by byte in the header or by decoding
 * them with the reader. The writer completes its file only when it is destroyed, so the bytes are
 * examined after that. The length limit is tested through a static function, without writing any
 * data.
 */
#include "audio_files/lossless_writer.h"
#include "tests/audio_files/lossless_files.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::experimental::Lossless::AudioFormatWriter;
using namespace tolvin::test;

/** What a writer of the channel count leaves in memory after `use`. */
juce::MemoryBlock writeWith (unsigned int numChannels, double rate, const std::function<void (AudioFormatWriter&)>& use)
{
    juce::MemoryBlock file;
    {
        // The inner scope destroys the writer, and the stream handed to it, before the block is
        // returned. Returning earlier would give an incomplete file.
        AudioFormatWriter writer (new juce::MemoryOutputStream (file, false), rate, numChannels, 24);
        use (writer);
    }
    return file;
}

TEST (LosslessWriterTest, WithoutSamplesItWritesTheHeaderAlone)
{
    const auto file = writeWith (2, 22050.0, [] (AudioFormatWriter&) {});
    ASSERT_EQ (file.getSize(), 20u);
    EXPECT_EQ (bigEndianAt (file, 8), 0u);
    EXPECT_EQ (bigEndianAt (file, 12), 22050u);
    EXPECT_EQ (byteAt (file, 6), 2);
}

TEST (LosslessWriterTest, ChannelsBeyondTheLastPointerGetZerosAndLowBitsAreDropped)
{
    const auto samples = makeNoise (1, 300);
    const auto file = writeWith (2, 48000.0,
                                 [&] (AudioFormatWriter& writer)
                                 {
                                     const int* channels[] = { samples[0].data(), nullptr };
                                     EXPECT_TRUE (writer.write (channels, 200));
                                     // A write of no frames reports false and adds nothing, so the
                                     // length below is 200 + 1.
                                     EXPECT_FALSE (writer.write (channels, 0));
                                     // 384 is 256 + 128. A 24-bit file keeps the upper 24 bits of
                                     // the 32-bit sample, so 256 must come back. Rounding would
                                     // give 512.
                                     const int lowBits[] = { 384 };
                                     const int* carrying[] = { lowBits, nullptr };
                                     EXPECT_TRUE (writer.write (carrying, 1));
                                     EXPECT_FALSE (writer.flush()) << "nothing reaches the stream before the end";
                                 });
    const auto reader = openLossless (file);
    ASSERT_EQ (reader->lengthInSamples, 201);
    const auto read = readFrames (*reader, 0, 201);
    EXPECT_TRUE (std::equal (read[0].begin(), read[0].begin() + 200, samples[0].begin()));
    EXPECT_EQ (read[0][200], 256);
    EXPECT_EQ (read[1], std::vector<int> (201, 0));
}

TEST (LosslessWriterTest, RefusesLengthsThatTheTablesOffsetsCannotReach)
{
    // Stored uncompressed, a frame takes 3 bytes per channel. One channel needs about 4.21 billion
    // bytes with the block headers, just under the 4.29 billion that a 32-bit offset reaches, and
    // two channels need twice that.
    EXPECT_TRUE (AudioFormatWriter::canAddress (1'400'000'000, 1));
    EXPECT_FALSE (AudioFormatWriter::canAddress (1'400'000'000, 2))
        << "coded as none, the last large block starts past 4 GiB";
    EXPECT_FALSE (AudioFormatWriter::canAddress (std::uint64_t { 1 } << 32, 1)) << "the length field is 32-bit";
    EXPECT_TRUE (AudioFormatWriter::canAddress (0, 2));
}
} // namespace
