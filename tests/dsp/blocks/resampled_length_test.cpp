/*
 * Checks the length of a resampled block against a table of lengths and ratios.
 */
#include "dsp/blocks/resampled_length.h"

#include <gtest/gtest.h>

namespace
{
TEST (ResampledLength, IsTheCeilingOfTheScaledLength)
{
    struct Case
    {
        std::uint64_t numSamples;
        double ratio;
        std::uint64_t expected;
    };
    // Fractions round up: 5 × 0.3 = 1.5 gives 2, and 128 × 0.91875 = 117.6 gives 118. The last row
    // needs more than 32 bits.
    const Case cases[] = {
        { 128, 0.5, 64 },
        { 5, 0.3, 2 },
        { 128, 2.0, 256 },
        { 128, 44100.0 / 48000.0, 118 },
        { 0, 3.0, 0 },
        { 1, 1.0 / 1024, 1 },
        { 1ull << 40, 2.0, 1ull << 41 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tolvin::dsp::getResampledLength (c.numSamples, c.ratio), c.expected)
            << c.numSamples << " samples at ratio " << c.ratio;
}
} // namespace
