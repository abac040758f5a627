/*
 * Checks how a curve built from two bounds and a loosely typed curve property maps values to
 * positions from 0 to 1 and back. The first table settles which kind and bounds create() arrives
 * at, and the later tests use such curves to check both directions, out-of-range input and the
 * fallback to linear.
 */
#include "engine/range_curve.h"
#include "foundation/logging.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tolvin;
using Kind = RangeCurve::Kind;
using ::testing::ElementsAre;

struct CurveCase
{
    const char* what;
    double minimum, maximum;
    juce::var curveValue;
    Kind kind;
    double builtMinimum, builtMaximum;
};

TEST (RangeCurve, BoundsAndKindFollowTheProperties)
{
    // The first two numbers are the bounds asked for, the last two those the curve must end up
    // with. An exponential curve needs a ratio of its bounds, so a zero bound moves to 0.001 on
    // the side of the other one: 0 to 10 starts at 0.001, while -10 to 0 ends at -0.001.
    const CurveCase cases[] = {
        { "absent curve", 0, 1, {}, Kind::linear, 0, 1 },
        { "swapped bounds", 5, 1, "linear", Kind::linear, 1, 5 },
        { "equal bounds widen by one", 2, 2, {}, Kind::linear, 2, 3 },
        { "integer 1 is no skew", 0, 1, 1, Kind::linear, 0, 1 },
        { "double 1.0 skews", 0, 1, 1.0, Kind::skewed, 0, 1 },
        { "exp text", 20, 20000, "exp", Kind::exponential, 20, 20000 },
        { "exp prefix", 20, 20000, "exponential", Kind::exponential, 20, 20000 },
        { "case matters", 20, 20000, "Exp", Kind::linear, 20, 20000 },
        { "zero minimum of exp", 0, 10, "exp", Kind::exponential, 0.001, 10 },
        { "zero maximum of exp", -10, 0, "exp", Kind::exponential, -10, -0.001 },
        { "negative exp range", -100, -1, "exp", Kind::exponential, -100, -1 },
    };

    for (const auto& c : cases)
    {
        const auto curve = RangeCurve::create (c.minimum, c.maximum, c.curveValue, "filter.cutoff");
        EXPECT_EQ (curve.kind, c.kind) << c.what;
        EXPECT_EQ (curve.minimum, c.builtMinimum) << c.what;
        EXPECT_EQ (curve.maximum, c.builtMaximum) << c.what;
    }
}

TEST (RangeCurve, SkewAmountsAreClampedAndTheTwoSkewsInvertEachOther)
{
    // The expected numbers fit p / (c0 + c1 * p): at 0.5 that is 0.5 / (40 - 19.5), about 0.0244.
    // The two coefficients add up to 1, which keeps position 1 at the maximum.
    const auto steep = RangeCurve::create (0, 1, 1.0, "p");
    EXPECT_NEAR (steep.toValueSkew.c0, 40.0, 1e-9);
    EXPECT_NEAR (steep.toValueSkew.c1, -39.0, 1e-9);
    EXPECT_NEAR (steep.toValue (0.5), 0.0244, 1e-4);
    EXPECT_NEAR (steep.toNormalised (steep.toValue (0.5)), 0.5, 1e-12);

    const auto beyond = RangeCurve::create (0, 1, 2.5, "p");
    EXPECT_DOUBLE_EQ (beyond.toValueSkew.c0, steep.toValueSkew.c0) << "amounts above 1 act as 1";

    // With 1 and 0 the same formula returns p unchanged, so an amount of zero bends nothing.
    const auto flat = RangeCurve::skewFor (0.0);
    EXPECT_EQ (flat.c0, 1.0);
    EXPECT_EQ (flat.c1, 0.0);

    for (const auto amount : { -1.0, -0.4, 0.3, 0.9 })
    {
        const auto curve = RangeCurve::create (-10, 30, amount, "p");
        for (const auto p : { 0.0, 0.1, 0.5, 0.77, 1.0 })
            EXPECT_NEAR (curve.toNormalised (curve.toValue (p)), p, 1e-12) << "amount " << amount << " at " << p;
    }
}

struct PointCase
{
    const char* what;
    RangeCurve curve;
    double value;
    double normalised;
};

TEST (RangeCurve, ValuesAndNormalisedValuesMapBothWays)
{
    // The exponential middle is the geometric mean of the bounds: 20 * sqrt(1000) is about
    // 632.456, and for -100 to -1 it is -10. The linear row is (0 + 2) / 8 = 0.25.
    const PointCase cases[] = {
        { "exp middle", RangeCurve::create (20, 20000, "exp", "p"), 632.455532, 0.5 },
        { "exp bottom", RangeCurve::create (20, 20000, "exp", "p"), 20, 0 },
        { "exp top", RangeCurve::create (20, 20000, "exp", "p"), 20000, 1 },
        { "negative exp", RangeCurve::create (-100, -1, "exp", "p"), -10, 0.5 },
        { "linear", RangeCurve::create (-2, 6, {}, "p"), 0, 0.25 },
        { "skewed bottom", RangeCurve::create (5, 9, 0.5, "p"), 5, 0 },
        { "skewed top", RangeCurve::create (5, 9, -0.5, "p"), 9, 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (c.curve.toNormalised (c.value), c.normalised, 1e-7) << c.what;
        EXPECT_NEAR (c.curve.toValue (c.normalised), c.value, 1e-4) << c.what;
    }
}

TEST (RangeCurve, NumbersOutsideTheRangeNormaliseToItsEnds)
{
    for (const auto& curve : { RangeCurve::create (0, 5, {}, "p"), RangeCurve::create (1, 100, "exp", "p"),
                               RangeCurve::create (0, 5, 0.7, "p") })
    {
        // A negative number has no logarithm on the curve from 1 to 100, so the result depends on
        // values being held to the bounds.
        EXPECT_EQ (curve.toNormalised (-50), 0.0);
        EXPECT_EQ (curve.toNormalised (500), 1.0);
        // NaN compares false with every number, so a plain comparison against the bounds would not
        // catch it.
        EXPECT_EQ (curve.toNormalised (std::nan ("")), 0.0) << "NaN counts as the minimum";
    }
}

TEST (RangeCurve, ExponentialRangeAcrossZeroIsRefusedAsLinear)
{
    // The capture has to exist before create() runs, since the warning is logged while the curve
    // is built.
    test::LogCapture log { getLuaLogger() };
    const auto curve = RangeCurve::create (-1, 4, "exp", "filter.cutoff");

    EXPECT_EQ (curve.kind, Kind::linear);
    // On the linear fallback 1.5 lies 2.5 above the minimum in a range of 5, hence one half.
    EXPECT_EQ (curve.toNormalised (1.5), 0.5);
    EXPECT_EQ (curve.toValue (0.5), 1.5);
    ASSERT_EQ (log.lines().size(), 1u);
    EXPECT_EQ (log.lines()[0].level, spdlog::level::warn);
    EXPECT_THAT (log.texts(), ElementsAre ("The filter.cutoff parameter cannot use an exponential curve from -1 to 4: "
                                           "its bounds must have the same sign. Using a linear curve."));
}
} // namespace
