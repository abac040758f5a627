/*
 * Encodes generated samples to memory and checks the resulting bytes, the statistics and the
 * decoded audio. A file is a 20-byte header, a table with one offset for each 4096 frames, then
 * blocks of 256 frames, each with a kind byte, a header byte and a payload. blocksOf walks this
 * layout independently of the reader, so a test can tell a wrong layout from a wrong decode. The
 * round-trip tests then read the same files through the reader and expect the exact input.
 */
#include "audio_files/lossless_block_codec.h"
#include "audio_files/lossless_encoder.h"
#include "audio_files/lossless_header.h"
#include "tests/audio_files/lossless_files.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin::experimental::Lossless;
using namespace tolvin::test;

// Returns the encoder's statistics or error, which encodeFile drops. The channel entries only
// point into the samples, so these must stay alive during the call. Leaving out the kinds lets the
// encoder use its own list. The block is trimmed to its final size when the stream is destroyed on
// return.
std::variant<EncodeStatistics, EncodeError> encodeInto (juce::MemoryBlock& file, const Samples& samples,
                                                        std::optional<std::vector<std::uint32_t>> kinds = {})
{
    std::vector<EncoderChannel> channels;
    for (const auto& channel : samples)
        channels.push_back ({ channel.data(), static_cast<std::uint32_t> (channel.size()) });
    juce::MemoryOutputStream output (file, false);
    return encode (output, channels, { 48000.0, 24 }, std::move (kinds));
}

/** The kind and header byte of every block, walked by their payload sizes;
    fails the test unless the walk ends exactly at the file's end. */
std::vector<std::pair<int, int>> blocksOf (const juce::MemoryBlock& file)
{
    const auto numChannels = byteAt (file, 6);
    const auto length = bigEndianAt (file, 8);
    // The first block follows the table directly. For 300 mono frames the table has one entry, so
    // the walk starts at 20 + 4 = 24.
    std::size_t at = headerBytes + 4 * getNumTableEntries (length);
    std::vector<std::pair<int, int>> blocks;
    for (std::uint32_t start = 0; start < length; start += smallBlockFrames)
    {
        // A table entry holds the byte position, from the start of the file, of the block that
        // opens its large block. With 4097 frames the walk meets 17 blocks and checks two entries,
        // at frames 0 and 4096.
        if (start % largeBlockFrames == 0)
        {
            EXPECT_EQ (bigEndianAt (file, headerBytes + 4 * (start / largeBlockFrames)), at)
                << "entry of frame " << start;
        }
        const auto kind = byteAt (file, at);
        const auto header = byteAt (file, at + 1);
        blocks.emplace_back (kind, header);
        // The payload has no stored length; it follows from kind, channel count and header byte.
        // One wrong size puts the walk out of step for the rest of the file.
        at += 2
              + static_cast<std::size_t> (getBlockCodec (static_cast<std::uint32_t> (kind))
                                              .payloadSize (numChannels, static_cast<std::uint8_t> (header)));
    }
    EXPECT_EQ (at, file.getSize()) << "20 + 4 · entries + the blocks' sizes";
    return blocks;
}

using Blocks = std::vector<std::pair<int, int>>;

// The second block holds frames 256 to 299, so frame 299 is at index 43 and index 44 is the first
// frame of padding. Reading a full block beyond the stated length makes that padding visible.
TEST (LosslessEncoderTest, ThreeHundredMonoFramesMakeTwoBlocksAfterATableOfOneEntry)
{
    const auto samples = makeNoise (1, 300);
    const auto file = encodeFile (samples);
    EXPECT_EQ (bigEndianAt (file, 20), 24u);
    EXPECT_EQ (blocksOf (file), (Blocks { { 0, 0 }, { 0, 0 } }));
    EXPECT_EQ (readFrames (*openLossless (file), 256, 256)[0][43], samples[0][299]);
    EXPECT_EQ (readFrames (*openLossless (file), 256, 256)[0][44], 0) << "the last block is padded with zeros";
}

// Expected sizes are header 20, table 4, two bytes for the block and then the payload. The ramp
// shows the choice: its steps of 1 fit 2 signed bits, so diff takes 3 + 64 = 67 bytes, while delta
// would need 8 bits for the range 0 to 255 and take 259.
TEST (LosslessEncoderTest, BlocksTakeTheSmallestCoding)
{
    struct Case
    {
        const char* what;
        Samples samples;
        Blocks blocks;
        std::size_t fileSize;
    };
    auto oneSilentChannel = makeSilence (2, 256);
    // This channel alone would be coded as diff, but both channels share one block kind. Beside
    // the silent channel the block falls back to none, at 2 · 768 = 1536 bytes.
    oneSilentChannel[1] = makeRamp (1, 256)[0];
    // A triangle of steps of 2 between 0 and 6: "delta" and "diff" both need 3 bits.
    Samples triangle (1);
    // The values run 6, 4, 2, 0, 2, 4 and repeat. The range 0 to 6 needs 3 unsigned bits and a
    // step of +2 needs 3 signed bits, so both payloads are 3 + 96 = 99 bytes.
    for (int i = 0; i < 256; ++i)
        triangle[0].push_back (sampleOf (std::abs ((2 * i) % 12 - 6)));
    Samples bigSteps (1);
    // A step of +32768 is one more than a signed 16-bit field can hold, so diff is out. The range
    // 0 to 32768 fits 16 unsigned bits, so delta can still code it, with header 15 for 16 bits.
    for (int i = 0; i < 256; ++i)
        bigSteps[0].push_back (sampleOf (i % 2 == 0 ? 0 : 32768));
    const Case cases[] = {
        { "stereo silence is constant", makeSilence (2, 256), { { 1, 0 } }, 20 + 4 + 6 },
        { "a ramp of one a frame is diff with 2 bits", makeRamp (1, 256), { { 3, 1 } }, 20 + 4 + 2 + 67 },
        { "delta wins its tie with diff", triangle, { { 2, 2 } }, 20 + 4 + 2 + 99 },
        { "one silent channel leaves only none", oneSilentChannel, { { 0, 0 } }, 20 + 4 + 2 + 1536 },
        { "steps of 32768 are no diff", bigSteps, { { 2, 15 } }, 20 + 4 + 2 + 515 },
        { "exactly 256 frames are one block", makeNoise (2, 256), { { 0, 0 } }, 20 + 4 + 2 + 1536 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = encodeFile (c.samples);
        EXPECT_EQ (blocksOf (file), c.blocks);
        EXPECT_EQ (file.getSize(), c.fileSize);
        const auto reader = openLossless (file);
        EXPECT_EQ (readFrames (*reader, 0, 256), c.samples);
    }
}

// The list both limits the kinds and orders them: on a tie the kind named first wins. With 3
// before 2 the triangle goes to diff, where the default order gives it to delta. A list whose
// kinds cannot code a block ends in noCodec, with no silent fallback to none.
TEST (LosslessEncoderTest, TheListOfKindsDecidesWhatIsTriedAndWhoWinsTies)
{
    juce::MemoryBlock onlyDelta;
    encodeInto (onlyDelta, makeRamp (1, 256), std::vector<std::uint32_t> { 2 });
    EXPECT_EQ (onlyDelta.getSize(), 20u + 4 + 2 + 259) << "delta needs 8 bits for the ramp";

    Samples triangle (1);
    for (int i = 0; i < 256; ++i)
        triangle[0].push_back (sampleOf (std::abs ((2 * i) % 12 - 6)));
    juce::MemoryBlock diffFirst;
    const auto result = encodeInto (diffFirst, triangle, std::vector<std::uint32_t> { 3, 2 });
    ASSERT_TRUE (std::holds_alternative<EncodeStatistics> (result));
    EXPECT_EQ (std::get<EncodeStatistics> (result).blocks[3].at (2), 1);
    EXPECT_TRUE (std::get<EncodeStatistics> (result).blocks[2].empty());

    Samples bigSteps (1);
    for (int i = 0; i < 256; ++i)
        bigSteps[0].push_back (sampleOf (i % 2 == 0 ? 0 : 32768));
    juce::MemoryBlock none;
    EXPECT_EQ (std::get<EncodeError> (encodeInto (none, bigSteps, std::vector<std::uint32_t> { 3 })),
               EncodeError::noCodec);
    // Lowering the peaks by one makes the largest step 32767, the top of the signed 16-bit range,
    // so the same list now succeeds. Comparing shifted samples is fine because the shift keeps
    // their order.
    for (auto& sample : bigSteps[0])
        sample = std::min (sample, sampleOf (32767));
    juce::MemoryBlock diff;
    EXPECT_TRUE (
        std::holds_alternative<EncodeStatistics> (encodeInto (diff, bigSteps, std::vector<std::uint32_t> { 3 })))
        << "steps of 32767 still fit 16 bits";
}

// Of the 17 blocks only the second is a ramp, coded as diff with header 1 for 2 bits. The last
// block has a single real frame, but its padding is zero like the silence, so it counts as
// constant too, which makes 16.
TEST (LosslessEncoderTest, StatisticsCountBlocksByKindAndHeader)
{
    auto samples = makeSilence (1, 4097);
    for (int i = 256; i < 512; ++i)
        samples[0][static_cast<std::size_t> (i)] = sampleOf (i);
    juce::MemoryBlock file;
    const auto result = encodeInto (file, samples);
    ASSERT_TRUE (std::holds_alternative<EncodeStatistics> (result));
    const auto& statistics = std::get<EncodeStatistics> (result);
    EXPECT_EQ (statistics.blocks[1].at (0), 16);
    EXPECT_EQ (statistics.blocks[3].at (1), 1);
    EXPECT_EQ (blocksOf (file).size(), 17u);
}

// Rounding to the nearest would give 44101. Without channels the output is the header alone, with
// no table and no blocks.
TEST (LosslessEncoderTest, TheRateIsStoredAsAWholeNumberTowardZero)
{
    std::vector<EncoderChannel> channels;
    juce::MemoryOutputStream output;
    encode (output, channels, { 44100.9, 24 });
    juce::MemoryBlock file (output.getData(), output.getDataSize());
    EXPECT_EQ (file.getSize(), 20u);
    EXPECT_EQ (bigEndianAt (file, 12), 44100u);
}

TEST (LosslessRoundTripTest, EveryLengthChannelCountAndSignalComesBackExactly)
{
    // The lengths sit on and beside the edges of small and large blocks: 256 fills one block and
    // 257 starts a second, 4096 fills one table entry and 4097 needs another.
    const int lengths[] = { 0, 1, 255, 256, 257, 4096, 4097 };
    for (const auto length : lengths)
        for (int numChannels = 1; numChannels <= 2; ++numChannels)
        {
            // The ramp starts at the lowest 24-bit value and stays in range: 4096 steps of 977 add
            // about 4.0 million. A full block of it spans 255 · 977 = 249135, too wide for 16-bit
            // delta, while the single step still fits diff.
            const std::pair<const char*, Samples> signals[] = {
                { "noise", makeNoise (numChannels, length, length) },
                { "ramp", makeRamp (numChannels, length, -(1 << 23), 977) },
                { "silence", makeSilence (numChannels, length) },
            };
            for (const auto& [name, samples] : signals)
            {
                SCOPED_TRACE (juce::String (name) + ", " + juce::String (length) + " frames, channels "
                              + juce::String (numChannels));
                const auto file = encodeFile (samples);
                blocksOf (file);
                const auto reader = openLossless (file);
                ASSERT_FALSE (reader->getError().has_value());
                EXPECT_EQ (reader->lengthInSamples, length);
                EXPECT_EQ (readFrames (*reader, 0, length), samples);

                Samples inChunks (static_cast<std::size_t> (numChannels));
                // The same reader has just read to the end, so the first chunk also makes it go
                // back to frame 0. Chunks of 1000 do not line up with blocks of 256, and at 4097
                // frames the last chunk, 4000 to 4096, crosses into the second large block.
                for (int from = 0; from < length; from += 1000)
                {
                    const auto chunk = readFrames (*reader, from, std::min (1000, length - from));
                    for (int c = 0; c < numChannels; ++c)
                        inChunks[static_cast<std::size_t> (c)].insert (inChunks[static_cast<std::size_t> (c)].end(),
                                                                       chunk[static_cast<std::size_t> (c)].begin(),
                                                                       chunk[static_cast<std::size_t> (c)].end());
                }
                EXPECT_EQ (inChunks, samples) << "reads of 1000 frames one after the other";
            }
        }
}
} // namespace
