/*
 * Checks which audio files are refused by their header alone. The helpers assemble WAV files byte
 * by byte, so that a header can claim what the file doesn't hold; each case is written to a
 * temporary file and the reason for refusal, or its absence, is compared. A named pipe covers what
 * is no regular file.
 */
#include "foundation/wav_header_check.h"

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace
{
using tolvin::test::PrintTo;
using tolvin::test::TempFolder;

// Least significant byte first: 48000 is 0xbb80, so with four bytes it becomes 80 bb 00 00.
std::string littleEndian (std::uint32_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
    return text;
}

/** A chunk of the body, its size field claiming claimed bytes when given. */
std::string chunk (const char* name, const std::string& body, std::optional<std::uint32_t> claimed = {})
{
    // RIFF pads a chunk of odd length with one byte that its size field doesn't count. A claimed
    // size changes the field alone, never the body.
    return name + littleEndian (claimed.value_or (static_cast<std::uint32_t> (body.size())), 4) + body
           + (body.size() % 2 == 1 ? std::string (1, '\0') : std::string());
}

/** 16-bit PCM at 48 kHz: "fmt ", the chunk between, then four frames of silence. */
std::string wav (int channels, const std::string& between = {}, const char* riff = "RIFF")
{
    // Two bytes per sample: stereo gives 4 bytes per frame, 192000 bytes per second and 16 bytes
    // for the four frames.
    const auto blockAlign = static_cast<std::uint32_t> (channels * 2);
    const auto format = littleEndian (1, 2) + littleEndian (static_cast<std::uint32_t> (channels), 2)
                        + littleEndian (48000, 4) + littleEndian (48000 * blockAlign, 4) + littleEndian (blockAlign, 2)
                        + littleEndian (16, 2);
    const auto chunks = chunk ("fmt ", format) + between + chunk ("data", std::string (4 * blockAlign, '\0'));
    // The outer size counts the WAVE tag and the chunks, for plain stereo 4 + 24 + 24 = 52 bytes.
    return riff + littleEndian (static_cast<std::uint32_t> (4 + chunks.size()), 4) + "WAVE" + chunks;
}

struct HeaderCase
{
    const char* what;
    std::string bytes;
    const char* refusal; ///< nullptr: none
};

class AudioFileRefusal : public ::testing::TestWithParam<HeaderCase>
{
};

// The reader loops for ever on thousands of channels and allocates what a
// chunk claims: both are judged against the file before it is asked.
TEST_P (AudioFileRefusal, JudgesTheHeaderAgainstTheFile)
{
    TempFolder temp;
    const auto file = temp / "in.wav";
    const auto& bytes = GetParam().bytes;
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    const auto refusal = tolvin::audioFileRefusal (file);
    if (GetParam().refusal == nullptr)
    {
        EXPECT_EQ (refusal, std::nullopt);
    }
    else
    {
        ASSERT_TRUE (refusal.has_value());
        EXPECT_EQ (*refusal, GetParam().refusal);
    }
}

// 0xfffffff0 is the 4294967280 of the message. In RF64 a size field of all ones means that the
// real size stands elsewhere, so it isn't held against the file. A file that isn't WAV gets no
// refusal here.
INSTANTIATE_TEST_SUITE_P (
    Headers, AudioFileRefusal,
    ::testing::Values (
        HeaderCase { "stereo", wav (2), nullptr }, HeaderCase { "the most channels", wav (64), nullptr },
        HeaderCase { "a cue chunk that fits", wav (2, chunk ("cue ", std::string (28, '\0'))), nullptr },
        HeaderCase { "no WAV at all", "fLaC and more", nullptr },
        HeaderCase { "two thousand channels", wav (2000), "2000 channels, where an audio file may have 1 to 64" },
        HeaderCase { "no channel", wav (0), "0 channels, where an audio file may have 1 to 64" },
        HeaderCase { "a cue chunk claiming 4 GB", wav (2, chunk ("cue ", std::string (28, '\0'), 0xfffffff0u)),
                     "the chunk 'cue ' claims 4294967280 bytes, more than the file holds" },
        HeaderCase { "a short format chunk", "RIFF" + littleEndian (16, 4) + "WAVE" + chunk ("fmt ", "abcd"),
                     "the format chunk is too short" },
        HeaderCase { "an RF64 data chunk sized in ds64",
                     "RF64" + littleEndian (0xffffffffu, 4) + "WAVE" + chunk ("data", "", 0xffffffffu), nullptr }),
    tolvin::test::NameFromWhat());

TEST (AudioFileRefusal, RefusesWhatIsNoRegularFile)
{
    TempFolder temp;
    const auto fifo = temp / "in.wav";
    // Opening a pipe that has no writer would normally block, so a check that did so would hang
    // here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (tolvin::audioFileRefusal (fifo), juce::String ("not a readable regular file"));
}
} // namespace
