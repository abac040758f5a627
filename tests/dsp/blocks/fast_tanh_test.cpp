/*
 * Holds fastTanh to the true hyperbolic tangent in two ways: single points with known results, and
 * dense sweeps that bound the worst error over neighbouring ranges. Both are value-parameterised,
 * so a new point or range is one more entry in a list. A last test covers NaN, which neither list
 * contains.
 */
#include "dsp/blocks/fast_tanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace
{
using tolvin::dsp::fastTanh;

struct PointCase
{
    float x;
    float expected;
    float tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PointCase.
void PrintTo (const PointCase& c, std::ostream* os)
{
    *os << "fastTanh (" << c.x << ") = " << c.expected << " ± " << c.tolerance;
}

using FastTanhAtPoints = ::testing::TestWithParam<PointCase>;

// Small inputs come back unchanged, large ones saturate to exactly ±1, and the
// approximation in between has its own known values.
TEST_P (FastTanhAtPoints, GivesTheKnownValue)
{
    const auto& c = GetParam();
    // A tolerance of 0 asks for exact equality: 0.01 must come back as the same float, and 7.7
    // must give 1 itself.
    if (c.tolerance == 0.0f)
        EXPECT_EQ (fastTanh (c.x), c.expected) << "at " << c.x;
    else
        EXPECT_NEAR (fastTanh (c.x), c.expected, c.tolerance) << "at " << c.x;
}

constexpr auto infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (Cases, FastTanhAtPoints,
                          ::testing::Values (PointCase { 0.0f, 0.0f, 0.0f }, PointCase { 0.01f, 0.01f, 0.0f },
                                             PointCase { -0.004f, -0.004f, 0.0f }, PointCase { 0.5f, 0.46225f, 1e-5f },
                                             PointCase { 1.0f, 0.76214f, 1e-5f }, PointCase { -1.0f, -0.76214f, 1e-5f },
                                             PointCase { 7.7f, 1.0f, 0.0f }, PointCase { 8.0f, 1.0f, 0.0f },
                                             PointCase { -12.0f, -1.0f, 0.0f }, PointCase { 16.0f, 1.0f, 0.0f },
                                             PointCase { -20.0f, -1.0f, 0.0f }, PointCase { infinity, 1.0f, 0.0f },
                                             PointCase { -infinity, -1.0f, 0.0f }));

struct ErrorCase
{
    float from;
    float to;
    double maximumError;
};

void PrintTo (const ErrorCase& c, std::ostream* os)
{
    *os << "error at most " << c.maximumError << " over " << c.from << " to " << c.to;
}

using FastTanhError = ::testing::TestWithParam<ErrorCase>;

// Over each range of magnitudes the distance to the true tanh stays within the
// approximation's own error, for both signs; the two signs mirror each other
// exactly.
TEST_P (FastTanhError, StaysWithinTheBound)
{
    const auto& c = GetParam();
    constexpr int points = 20000;
    double worst = 0.0;
    for (int i = 0; i <= points; ++i)
    {
        // Both ends are included, so neighbouring ranges share their border point. From 0 to 0.01
        // the step is 5e-7.
        const auto x = c.from + (c.to - c.from) * static_cast<float> (i) / static_cast<float> (points);
        // A NaN result stops the test here, as it equals nothing. The std::max below would drop it
        // unnoticed.
        ASSERT_EQ (fastTanh (-x), -fastTanh (x)) << "at " << x;
        // The reference is computed in double, because the smallest bound, 1e-13, is far below the
        // resolution of a float near 1.
        worst = std::max (worst, std::abs (static_cast<double> (fastTanh (x)) - std::tanh (static_cast<double> (x))));
    }
    EXPECT_LE (worst, c.maximumError) << "over " << c.from << " to " << c.to;
}

INSTANTIATE_TEST_SUITE_P (Ranges, FastTanhError,
                          ::testing::Values (ErrorCase { 0.0f, 0.01f, 4e-7 }, ErrorCase { 0.01f, 0.1f, 3e-6 },
                                             ErrorCase { 0.1f, 0.5f, 1.5e-4 }, ErrorCase { 0.5f, 1.0f, 6e-4 },
                                             ErrorCase { 1.0f, 3.0f, 9e-4 }, ErrorCase { 3.0f, 4.0f, 4e-4 },
                                             ErrorCase { 4.0f, 6.0f, 1.2e-4 }, ErrorCase { 6.0f, 8.0f, 1e-5 },
                                             ErrorCase { 8.0f, 16.0f, 3e-7 }, ErrorCase { 16.0f, 100.0f, 1e-13 }));

TEST (FastTanh, NotANumberStaysNotANumber)
{
    // NaN fails every ordered comparison, so a clamp built from comparisons could turn it into a
    // limit.
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}
} // namespace
