/*
 * Checks the file header and the block codecs directly on bytes in memory, without the encoder or
 * the reader. The header tests feed damaged copies of one valid header and expect the message of
 * the first check that fails. The codec tests cover payload sizes, bit order, a hand-made payload
 * and then encode and decode for the predicted kinds at each width. For these, framesNeeding
 * builds data whose width is known beforehand, so the header byte can be compared with it.
 */
#include "audio_files/lossless_block_codec.h"
#include "audio_files/lossless_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

namespace
{
using namespace tolvin::experimental::Lossless;

/** The 32-bit sample of a 24-bit value. */
constexpr int sampleOf (int value) noexcept
{
    // The shift is done unsigned because shifting a negative int left was undefined before C++20.
    // -1 becomes 0xffffff00, which is -256.
    return static_cast<int> (static_cast<std::uint32_t> (value) << 8);
}

std::vector<juce::uint8> validHeader()
{
    // After the four magic bytes come version 2, one channel, 3 for a depth of 24 bits, a length
    // of 0 and the rate 0x0000bb80 = 48000. The 16 stands for large blocks of 16 · 256 = 4096
    // frames, and the 1 after it for small blocks of 256.
    return { 'Z', 'L', 'o', 'Q', 0, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0xbb, 0x80, 0, 16, 1, 0 };
}

// A header that is accepted gives an empty string, which is what the last case of the table
// expects.
juce::String headerError (const std::vector<juce::uint8>& bytes)
{
    juce::MemoryInputStream input (bytes.data(), bytes.size(), false);
    const auto result = readHeader (input);
    const auto* message = std::get_if<juce::String> (&result);
    return message != nullptr ? *message : juce::String();
}

// The order of the checks is part of what is tested. Magic and version are judged as soon as their
// bytes are there: six bytes with version 1 give "unsupported version" and not "incomplete
// header". Too few bytes for a field and a wrong value in it have different messages.
TEST (LosslessHeaderTest, ChecksStepByStepAndStopsAtTheFirstFailure)
{
    // Works on a fresh copy, so a case differs from the valid header in one byte and the error can
    // come from that field alone.
    const auto with = [] (std::size_t at, juce::uint8 value)
    {
        auto bytes = validHeader();
        bytes[at] = value;
        return bytes;
    };
    const auto firstBytes = [] (std::size_t count)
    {
        auto bytes = validHeader();
        bytes.resize (count);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        const char* error;
    };
    const Case cases[] = {
        { "empty", {}, "unknown file type" },
        { "three bytes", firstBytes (3), "unknown file type" },
        { "magic in lower case", { 'z', 'l', 'o', 'q', 0, 2, 1, 3 }, "unsupported file type" },
        { "magic in another order", { 'Z', 'L', 'Q', 'o', 0, 2, 1, 3 }, "unsupported file type" },
        { "magic alone", firstBytes (5), "unknown version" },
        { "version 3", with (5, 3), "unsupported version" },
        { "bad version before a short header", { 'Z', 'L', 'o', 'Q', 0, 1 }, "unsupported version" },
        { "19 bytes", firstBytes (19), "incomplete header" },
        { "no channels", with (6, 0), "unexpected number of channels" },
        { "three channels", with (6, 3), "unexpected number of channels" },
        { "16 bits", with (7, 2), "unexpected bit depth" },
        { "large blocks of 4352", with (17, 17), "unexpected large block size" },
        { "small blocks of 128", with (18, 0), "unexpected small block size" },
        { "valid", validHeader(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (headerError (c.bytes), c.error) << c.what;
}

// The fields are channels, bits per sample, length and rate. Comparing the size first keeps memcmp
// from reading past the output.
TEST (LosslessHeaderTest, WritesTheFieldsBigEndianAfterTheMagic)
{
    juce::MemoryOutputStream output;
    writeHeader (output, { 1, 24, 0, 48000 });
    const auto expected = validHeader();
    ASSERT_EQ (output.getDataSize(), expected.size());
    EXPECT_EQ (std::memcmp (output.getData(), expected.data(), expected.size()), 0);
}

// The low nibble is the left channel's error bits minus one, the high nibble the right one's. For
// diff in stereo, 0x21 means 2 and 3 bits: 6 bytes of first values + 64 + 96 = 166. In mono the
// high nibble is ignored, so delta with 0xf0 takes 3 + 32 = 35. diff2 stores two first values per
// channel and 254 residuals: at 16 bits that is 6 + 508 bytes for one channel.
TEST (LosslessBlockCodecTest, PayloadSizesFollowTheKindChannelsAndErrorBits)
{
    struct Case
    {
        BlockKind kind;
        int channels;
        std::uint8_t header;
        int size;
    };
    const Case cases[] = {
        { BlockKind::none, 1, 0, 768 },    { BlockKind::none, 2, 0, 1536 },
        { BlockKind::constant, 2, 0, 4 },  { BlockKind::delta, 1, 15, 515 },
        { BlockKind::delta, 1, 0xf0, 35 }, { BlockKind::delta, 2, 0x10, 6 + 32 + 64 },
        { BlockKind::diff, 2, 0x21, 166 }, { BlockKind::diff, 1, 1, 67 },
        { BlockKind::diff2, 1, 0, 38 },    { BlockKind::diff2, 2, 0xff, 12 + 508 + 508 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getBlockCodec (static_cast<std::uint32_t> (c.kind)).payloadSize (c.channels, c.header), c.size)
            << getBlockCodec (static_cast<std::uint32_t> (c.kind)).name << " " << c.channels << " " << int (c.header);
}

// The position in the list is the kind's number, which also goes into each block of a file, so the
// order must not change. describe adds one to each nibble: 4 means 5 bits left and 1 bit right.
TEST (LosslessBlockCodecTest, NamesIdsAndDescriptions)
{
    const char* names[] = { "none", "constant", "delta", "diff", "diff2" };
    for (std::uint32_t kind = 0; kind < numBlockKinds; ++kind)
    {
        EXPECT_EQ (getBlockCodec (kind).id, kind);
        EXPECT_EQ (getBlockCodec (kind).name, names[kind]);
    }
    EXPECT_EQ (getBlockCodec (0).describe (0x21), "n/a");
    EXPECT_EQ (getBlockCodec (1).describe (0), "n/a");
    EXPECT_EQ (getBlockCodec (3).describe (0x21), "Left error bits 2, Right error bits 3");
    EXPECT_EQ (getBlockCodec (2).describe (4), "Left error bits 5, Right error bits 1");
}

TEST (LosslessBlockCodecTest, ResidualsPackLeastSignificantBitFirst)
{
    juce::MemoryOutputStream output;
    // Two bits each, the first at the bottom: 1 + (2 << 2) + (3 << 4) = 57 = 0x39. The six bits
    // fill one byte and its top two stay zero.
    const std::int32_t residuals[] = { 1, 2, 3 };
    writeResiduals (output, residuals, 2);
    ASSERT_EQ (output.getDataSize(), 1u);
    EXPECT_EQ (static_cast<const juce::uint8*> (output.getData())[0], 0x39);

    EXPECT_EQ (signExtend (0b11, 2), -1);
    EXPECT_EQ (signExtend (0b01, 2), 1);
    EXPECT_EQ (signExtend (0x8000, 16), -32768);
}

TEST (LosslessBlockCodecTest, ADiffFieldOfAllOnesStepsDownByOne)
{
    // Mono "diff" with 2 error bits: the first value 10, then the residuals −1, +1, 0, 0, …
    std::vector<juce::uint8> payload (67, 0);
    // The first value takes bytes 0 to 2, lowest byte first; in the opposite order it would come
    // out as 10 · 65536.
    payload[0] = 10;
    // Read from the bottom, the fields are 11 = -1 and 01 = +1, followed by zeros. The samples are
    // therefore 10, 9, 10 and then 10 up to the end.
    payload[3] = 0b0111;
    juce::MemoryInputStream input (payload.data(), payload.size(), false);
    std::array<int, smallBlockFrames> samples {};
    const DecodeTarget target { samples.data() };
    ASSERT_TRUE (getBlockCodec (3).decode ({ &target, 1 }, 1, input));
    EXPECT_EQ (input.getPosition(), 67);
    EXPECT_EQ (samples[0], sampleOf (10));
    EXPECT_EQ (samples[1], sampleOf (9));
    EXPECT_EQ (samples[2], sampleOf (10));
    EXPECT_EQ (samples[255], sampleOf (10));
}

/** 256 frames whose coding of the kind needs exactly `bits` error bits. */
std::vector<int> framesNeeding (BlockKind kind, int bits, juce::Random& random)
{
    std::vector<int> values (smallBlockFrames);
    if (kind == BlockKind::delta)
    {
        // Fields are unsigned distances from the lowest value. The range is made exactly 2^bits -
        // 1 by forcing one sample to the top and one to the bottom; random values alone might need
        // fewer bits.
        const auto top = (1 << bits) - 1;
        for (auto& v : values)
            v = random.nextInt (top + 1) - (1 << 23);
        values[7] = top - (1 << 23);
        values[9] = -(1 << 23);
    }
    else if (kind == BlockKind::diff)
    {
        // Steps up to 2^(bits − 2), one of them that large, from the lowest values up.
        const auto largest = 1 << (bits - 2);
        // A signed field one bit narrower ends at 2^(bits - 2) - 1, so the single step of 2^(bits
        // - 2) at index 3 forces the full width. Even 255 steps of 16384 from the bottom add about
        // 4.2 million and stay within 24 bits.
        values[0] = -(1 << 23);
        for (int i = 1; i < smallBlockFrames; ++i)
            values[static_cast<std::size_t> (i)] =
                values[static_cast<std::size_t> (i - 1)] + (i == 3 ? largest : random.nextInt (largest + 1));
    }
    else
    {
        // Steps of 0 to 2^(bits − 3) whose changes are at most twice that, one of them that large.
        const auto largest = bits == 2 ? 1 : 1 << (bits - 3);
        std::vector<int> steps (smallBlockFrames);
        for (int i = 1; i < smallBlockFrames; ++i)
            steps[static_cast<std::size_t> (i)] = bits == 2 ? i % 2 : random.nextInt (largest + 1) - largest / 2;
        if (bits > 2)
        {
            // Going from -largest to +largest is a change of 2^(bits - 2), which needs exactly the
            // wanted width. The random steps lie closer to zero, so their changes stay within it.
            // For 16 bits largest is 8192 and the change 16384.
            steps[4] = -largest;
            steps[5] = largest;
        }
        for (int i = 1; i < smallBlockFrames; ++i)
            values[static_cast<std::size_t> (i)] =
                values[static_cast<std::size_t> (i - 1)] + steps[static_cast<std::size_t> (i)];
    }
    for (auto& v : values)
        v = sampleOf (v);
    return values;
}

// The seed is fixed, so a failure comes back with the same data. Each width is coded, its header
// and size are checked, and the bytes are decoded into zeroed buffers that must equal the input.
TEST (LosslessBlockCodecTest, EveryPredictedCodingDecodesWhatItCodedAtEveryWidthInMonoAndStereo)
{
    juce::Random random (57);
    for (const auto kind : { BlockKind::delta, BlockKind::diff, BlockKind::diff2 })
    {
        const auto& codec = getBlockCodec (static_cast<std::uint32_t> (kind));
        std::set<int> widths;
        // The signed kinds start at 2 bits, since one signed bit holds just -1 and 0. The unsigned
        // distances of delta can use a single bit.
        for (int bits = kind == BlockKind::delta ? 1 : 2; bits <= 16; ++bits)
        {
            for (int numChannels = 1; numChannels <= 2; ++numChannels)
            {
                SCOPED_TRACE (codec.name + " " + juce::String (bits) + " bits, channels " + juce::String (numChannels));
                // The right channel takes another width, so that the nibbles cannot be swapped unseen.
                const auto rightBits = 18 - bits;
                std::vector<std::vector<int>> frames { framesNeeding (kind, bits, random) };
                if (numChannels == 2)
                    frames.push_back (
                        framesNeeding (kind, std::clamp (rightBits, kind == BlockKind::delta ? 1 : 2, 16), random));
                std::vector<const int*> channels;
                for (const auto& channel : frames)
                    channels.push_back (channel.data());

                juce::MemoryOutputStream output;
                const auto header = codec.encode (output, channels);
                ASSERT_TRUE (header.has_value());
                EXPECT_EQ (getErrorBits (*header, 0), bits);
                if (numChannels == 1)
                {
                    EXPECT_EQ (*header >> 4, 0) << "a mono block's high nibble is 0";
                }
                widths.insert (getErrorBits (*header, 0));
                ASSERT_EQ (static_cast<int> (output.getDataSize()), codec.payloadSize (numChannels, *header));

                juce::MemoryInputStream input (output.getData(), output.getDataSize(), false);
                std::array<std::array<int, smallBlockFrames>, 2> decoded {};
                const DecodeTarget targets[] = { { decoded[0].data() }, { decoded[1].data() } };
                ASSERT_TRUE (codec.decode ({ targets, static_cast<std::size_t> (numChannels) }, *header, input));
                for (int c = 0; c < numChannels; ++c)
                    EXPECT_TRUE (std::equal (frames[static_cast<std::size_t> (c)].begin(),
                                             frames[static_cast<std::size_t> (c)].end(),
                                             decoded[static_cast<std::size_t> (c)].begin()))
                        << "channel " << c;
            }
        }
        // Counts the distinct widths read from the headers: 1 to 16 for delta, 2 to 16 for the
        // other two.
        EXPECT_EQ (widths.size(), kind == BlockKind::delta ? 16u : 15u) << codec.name;
    }
}

// The payload is one byte short for mono with header 3: diff at 4 bits needs 3 + 128 = 131 bytes
// and gets 130. decode must report failure before it stores the first sample. The 7 marks an
// untouched buffer, since the payload bytes of 0x55 would give another value.
TEST (LosslessBlockCodecTest, APayloadCutShortWritesNothing)
{
    for (std::uint32_t kind = 0; kind < numBlockKinds; ++kind)
    {
        const auto& codec = getBlockCodec (kind);
        const std::vector<juce::uint8> payload (static_cast<std::size_t> (codec.payloadSize (1, 3) - 1), 0x55);
        juce::MemoryInputStream input (payload.data(), payload.size(), false);
        std::array<int, smallBlockFrames> samples;
        samples.fill (7);
        const DecodeTarget target { samples.data() };
        EXPECT_FALSE (codec.decode ({ &target, 1 }, 3, input)) << codec.name;
        EXPECT_EQ (samples[0], 7) << codec.name;
    }
}
} // namespace
