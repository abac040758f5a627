/*
 * Encodes noise or silence in memory, opens the bytes with the lossless reader and compares what
 * it returns with the source samples. Audio is coded in blocks of 256 frames, and the table has
 * one entry for each large block of 4096. A read either continues at the block the stream already
 * stands at or seeks through the table. The counters and getNextBlockStart() show which path was
 * taken, so their values depend on the order of the reads in a test. Later tests damage the bytes
 * before opening them and check that the frames that cannot be decoded come back as zeros.
 */
#include "audio_files/lossless_reader.h"
#include "tests/audio_files/lossless_files.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::experimental::Lossless::AudioFormatReader;
using namespace tolvin::test;

/** The frames [from, from + count) of a channel. */
std::vector<int> slice (const std::vector<int>& channel, std::size_t from, std::size_t count)
{
    // Nothing checks the range, so from + count must not exceed the channel's size.
    return { channel.begin() + static_cast<std::ptrdiff_t> (from),
             channel.begin() + static_cast<std::ptrdiff_t> (from + count) };
}

// Each member is initialised from the one above it, so the declaration order matters. The 12388
// frames fill three large blocks, which is 48 blocks, and leave 100 frames for a short last block.
// GoogleTest builds a new fixture for each test, so the counters start afresh.
struct LosslessReaderTest : testing::Test
{
    const Samples samples = makeNoise (2, 3 * 4096 + 100);
    const juce::MemoryBlock file = encodeFile (samples);
    std::unique_ptr<AudioFormatReader> reader = openLossless (file);
};

TEST_F (LosslessReaderTest, OpensWithTheHeadersFields)
{
    EXPECT_FALSE (reader->getError().has_value());
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 3 * 4096 + 100);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->getFormatName(), "zloq");
    EXPECT_FALSE (reader->getNextBlockStart().has_value());
}

TEST_F (LosslessReaderTest, ARequestInsideBlocksSkipsDecodesWholeBlocksStraightAndThePartlyCoveredAside)
{
    // Frames 300 to 1299 start inside block 1 (256 to 511) and end inside block 5, which starts at
    // 1280. Only blocks 2 to 4, frames 512 to 1279, are wholly covered and can be decoded straight
    // into the destination.
    const auto read = readFrames (*reader, 300, 1000);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (read[static_cast<std::size_t> (c)], slice (samples[static_cast<std::size_t> (c)], 300, 1000));
    const auto& counters = reader->getCounters();
    EXPECT_EQ (counters.tableReads, 1);
    EXPECT_EQ (counters.skippedBlocks, 1) << "block 0";
    EXPECT_EQ (counters.scratchDecodes, 2) << "block 1 (frames 300 to 511) and block 5 (its first 20 frames)";
    EXPECT_EQ (counters.directDecodes, 3) << "blocks 2 to 4";
    EXPECT_FALSE (reader->getNextBlockStart().has_value());
}

TEST_F (LosslessReaderTest, ReadsThatMeetOnABlockBoundaryReadTheTableOnce)
{
    const auto first = readFrames (*reader, 0, 256);
    // Starts exactly where the first read left the stream, so no second seek is needed.
    const auto second = readFrames (*reader, 256, 256);
    EXPECT_EQ (first[1], slice (samples[1], 0, 256));
    EXPECT_EQ (second[1], slice (samples[1], 256, 256));
    EXPECT_EQ (reader->getCounters().tableReads, 1);
    EXPECT_EQ (reader->getNextBlockStart(), 512);

    // Frame 100 is not the known next start, 512, so the reader must go back to the table.
    readFrames (*reader, 100, 10);
    EXPECT_EQ (reader->getCounters().tableReads, 2) << "anywhere else seeks";
}

TEST_F (LosslessReaderTest, ANothingReadInsideABlockStillLeavesTheStreamAtTheNextOne)
{
    // Frame 5 lies inside block 0, so even a request for no frames decodes that block aside and
    // moves the stream on to frame 256.
    readFrames (*reader, 5, 0);
    EXPECT_EQ (reader->getCounters().scratchDecodes, 1);
    EXPECT_EQ (reader->getNextBlockStart(), 256);
}

TEST_F (LosslessReaderTest, FramesFromTheEndOnAreZeros)
{
    const auto length = static_cast<std::size_t> (reader->lengthInSamples);
    // Starts at frame 12328, 40 frames into the short last block: 60 real frames remain and the
    // other 40 must be zeros.
    const auto read = readFrames (*reader, reader->lengthInSamples - 60, 100);
    auto expected = slice (samples[0], length - 60, 60);
    expected.resize (100, 0);
    EXPECT_EQ (read[0], expected);

    const auto whole = readFrames (*reader, 0, static_cast<int> (length) + 700);
    EXPECT_EQ (slice (whole[1], 0, length), samples[1]);
    EXPECT_EQ (slice (whole[1], length, 700), std::vector<int> (700, 0));
    EXPECT_EQ (readFrames (*reader, 0, 300)[0], slice (samples[0], 0, 300))
        << "the read past the end left no stale state";
}

TEST_F (LosslessReaderTest, AReadFromBeyondTheEndWritesZerosFromTheOffsetOnly)
{
    // The 9s show what was written: the offset of 20 must leave the first 20 values alone, and the
    // 30 frames after it must become zeros.
    std::vector<int> left (50, 9), right (50, 9);
    int* channels[] = { left.data(), right.data() };
    const auto before = reader->getNextBlockStart();
    EXPECT_TRUE (reader->readSamples (channels, 2, 20, reader->lengthInSamples + 3, 30));
    EXPECT_EQ (slice (left, 0, 20), std::vector<int> (20, 9));
    EXPECT_EQ (slice (right, 20, 30), std::vector<int> (30, 0));
    // A request wholly past the end has nothing to decode, so the stream's position must not
    // change.
    EXPECT_EQ (reader->getNextBlockStart(), before);
}

// Frame 4096 is the first of the second large block, so its table entry leads straight to it.
// Going by the first entry would mean skipping 16 blocks.
TEST_F (LosslessReaderTest, FrameOfASecondLargeBlockSeeksThroughItsEntryWithoutSkipping)
{
    EXPECT_EQ (readFrames (*reader, 4096, 10)[0], slice (samples[0], 4096, 10));
    EXPECT_EQ (reader->getCounters().skippedBlocks, 0);
    EXPECT_EQ (reader->getCounters().tableReads, 1);
}

TEST_F (LosslessReaderTest, AMissingDestinationChannelIsDecodedAsideAndNeverWritten)
{
    std::vector<int> left (600);
    // The file stays stereo, so the second channel still has to be decoded to get past it. The
    // reader must accept both ways of leaving it out: a null pointer here and a channel count of 1
    // below.
    int* channels[] = { left.data(), nullptr };
    EXPECT_TRUE (reader->readSamples (channels, 2, 0, 100, 600));
    EXPECT_EQ (left, slice (samples[0], 100, 600));
    EXPECT_TRUE (reader->readSamples (channels, 1, 0, 700, 600));
    EXPECT_EQ (left, slice (samples[0], 700, 600));

    juce::AudioBuffer<float> mono (1, 512);
    EXPECT_TRUE (reader->read (&mono, 0, 512, 0, true, false));
    // Integer samples use the full 32-bit range, so dividing by 2^31 - 1 gives the float value.
    EXPECT_NEAR (mono.getSample (0, 3), static_cast<double> (samples[0][3]) / 2147483647.0, 1.0e-6);
}

TEST (LosslessReaderEmptyTest, AFileWithoutFramesOpensAndReadsZeros)
{
    const auto file = encodeFile (makeSilence (1, 0));
    EXPECT_EQ (file.getSize(), 20u);
    const auto reader = openLossless (file);
    EXPECT_FALSE (reader->getError().has_value());
    EXPECT_EQ (reader->lengthInSamples, 0);
    // Filled with 5s so that zeros can only come from the read.
    std::vector<int> out (10, 5);
    int* channels[] = { out.data() };
    EXPECT_TRUE (reader->readSamples (channels, 1, 0, 0, 10));
    EXPECT_EQ (out, std::vector<int> (10, 0));
}

/** A mono noise file of 600 frames with one byte changed or the file cut. */
struct DamagedFile
{
    // Must come before the file, which is encoded from it. The 600 frames make blocks 0 and 1 of
    // 256 frames and a block 2 of 88, all under a single table entry.
    const Samples samples = makeNoise (1, 600);
    juce::MemoryBlock file = encodeFile (samples);
    /** Where block 1 starts: after the header, one table entry and block 0 ("none"). */
    static constexpr std::size_t secondBlock = 20 + 4 + 770;
};

TEST (LosslessReaderDamageTest, BrokenBlocksOrTablesFailTheReadWithTheRestZeros)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
    };
    // The first three cases break block 1 and leave block 0 readable. The cut keeps 300 of block
    // 1's 770 bytes. The last case changes the table entry itself, so not even block 0 can be
    // reached.
    const Case cases[] = {
        { "kind byte 5", [] (juce::MemoryBlock& f) { f[DamagedFile::secondBlock] = 5; } },
        { "kind byte 255", [] (juce::MemoryBlock& f) { f[DamagedFile::secondBlock] = static_cast<char> (255); } },
        { "payload cut short", [] (juce::MemoryBlock& f) { f.setSize (DamagedFile::secondBlock + 300); } },
        { "table entry past the end", [] (juce::MemoryBlock& f) { f[20] = 0x7f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DamagedFile damaged;
        c.damage (damaged.file);
        const auto reader = openLossless (damaged.file);
        ASSERT_FALSE (reader->getError().has_value()) << "no block is looked at on opening";

        std::vector<int> out (600, 3);
        int* channels[] = { out.data() };
        EXPECT_FALSE (reader->readSamples (channels, 1, 0, 0, 600));
        // Zeros run from the break to the end of the request, even where block 2 is still intact
        // in the file.
        const auto firstGood = std::string (c.what) == "table entry past the end" ? 0u : 256u;
        EXPECT_EQ (slice (out, 0, firstGood), slice (damaged.samples[0], 0, firstGood));
        EXPECT_EQ (slice (out, firstGood, 600 - firstGood), std::vector<int> (600 - firstGood, 0));
        EXPECT_FALSE (reader->getNextBlockStart().has_value());

        // A second read on the same reader must fail again rather than reuse anything from the
        // first. Frame 300 lies inside block 1.
        std::fill (out.begin(), out.end(), 3);
        EXPECT_FALSE (reader->readSamples (channels, 1, 0, 300, 10)) << "inside the broken block";
        EXPECT_EQ (slice (out, 0, 10), std::vector<int> (10, 0));
    }
}
} // namespace

namespace
{
TEST (LosslessReaderDamageTest, FramesPastTheLengthReadZeroWhateverTheLastBlockHolds)
{
    // A block of noise whose header claims only 100 frames.
    const auto samples = makeNoise (1, 256);
    auto file = encodeFile (samples);
    // The length is big-endian in bytes 8 to 11. 256 is stored as 0, 0, 1, 0, so these two bytes
    // turn it into 100.
    file[10] = 0;
    file[11] = 100;
    const auto reader = openLossless (file);
    ASSERT_EQ (reader->lengthInSamples, 100);
    // From frame 0 the read gives 100 samples and 156 zeros, and from frame 50 it gives 50 samples
    // and 206 zeros.
    for (const auto start : { 0, 50 })
    {
        const auto read = readFrames (*reader, start, 256);
        EXPECT_EQ (slice (read[0], 0, static_cast<std::size_t> (100 - start)),
                   slice (samples[0], static_cast<std::size_t> (start), static_cast<std::size_t> (100 - start)));
        EXPECT_EQ (slice (read[0], static_cast<std::size_t> (100 - start), static_cast<std::size_t> (156 + start)),
                   std::vector<int> (static_cast<std::size_t> (156 + start), 0));
    }
}
} // namespace
