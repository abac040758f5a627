/*
 * Checks that the cubic meets its two inner points, reproduces a straight line and weights all
 * four points correctly halfway.
 */
#include "dsp/blocks/cubic_interpolation.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::dsp::interpolateCubic;

TEST (CubicInterpolation, PassesThroughTheInnerPointsAndFollowsALine)
{
    // At t = 0 the inner point must come back exactly; elsewhere rounding is allowed.
    EXPECT_EQ (interpolateCubic (4.0f, -1.0f, 3.0f, 8.0f, 0.0f), -1.0f);
    EXPECT_FLOAT_EQ (interpolateCubic (4.0f, -1.0f, 3.0f, 8.0f, 1.0f), 3.0f);
    for (const auto t : { 0.25f, 0.5f, 0.9f })
        EXPECT_FLOAT_EQ (interpolateCubic (1.0f, 2.0f, 3.0f, 4.0f, t), 2.0f + t) << t;
    // The Catmull-Rom midpoint: (−y0 + 9 y1 + 9 y2 − y3) / 16.
    EXPECT_FLOAT_EQ (interpolateCubic (0.0f, 1.0f, 0.0f, 0.0f, 0.5f), 9.0f / 16.0f);
}
} // namespace
