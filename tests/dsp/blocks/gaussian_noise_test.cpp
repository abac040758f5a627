/*
 * Tests the noise source for its exact sequence, its repeatability and its statistics. The helper
 * seeds a source, and the tests draw from it one value at a time.
 */
#include "dsp/blocks/gaussian_noise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tolvin::dsp::GaussianNoise;

// The reset comes last, so that the sequence starts from the seed just set.
GaussianNoise source (std::uint32_t seed, float mean, float stddev)
{
    GaussianNoise noise;
    noise.seed = seed;
    noise.mean = mean;
    noise.stddev = stddev;
    noise.reset();
    return noise;
}

std::vector<float> draw (GaussianNoise& noise, std::size_t count)
{
    std::vector<float> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back (noise.next());
    return values;
}

// The sequence of seed 12345 with mean 0.25 and stddev 0.5, worked out apart
// from this code in single precision: pairs in the order g2, g1.
TEST (GaussianNoise, MatchesTheCommittedSequence)
{
    auto noise = source (12345, 0.25f, 0.5f);
    EXPECT_THAT (draw (noise, 8), ::testing::ElementsAre (0.314933985f, 0.16419667f, 0.035851419f, 0.511902571f,
                                                          -0.0448330939f, -0.560328484f, 0.689053655f, -0.0235520899f));
}

TEST (GaussianNoise, ResetRepeatsTheSequence)
{
    auto noise = source (7, 0.0f, 1.0f);
    // Values are made in pairs, so an odd count leaves half a pair over, which reset() must
    // discard.
    const auto first = draw (noise, 101);
    noise.reset();
    EXPECT_EQ (draw (noise, 101), first);
}

TEST (GaussianNoise, HasItsMeanAndDeviation)
{
    auto noise = source (99, -2.0f, 3.0f);
    double sum = 0.0;
    double squares = 0.0;
    constexpr int count = 200000;
    for (int i = 0; i < count; ++i)
    {
        const double x = noise.next();
        sum += x;
        squares += x * x;
    }
    const auto mean = sum / count;
    // The standard error of the mean is 3 / sqrt(200000), about 0.007, so 0.03 leaves more than
    // four of them.
    EXPECT_NEAR (mean, -2.0, 0.03);
    // The variance is the mean square less the squared mean, ideally 13 - 4 = 9.
    EXPECT_NEAR (std::sqrt (squares / count - mean * mean), 3.0, 0.03);
}
} // namespace
