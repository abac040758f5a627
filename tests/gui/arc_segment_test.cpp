/*
 * Checks an arc drawn as a ring segment by testing whether chosen points lie inside its path.
 * Points are given by angle and distance from the centre of the 100 by 100 shape that makeArc
 * builds. Further tests cover clamped properties, the rebuilding of the path after each change,
 * and the hit test, which uses the whole ellipse and not the path.
 */
#include "gui/arc_segment.h"
#include "tests/gui/lua_warnings.h"
#include "tests/gui/shape_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace tolvin;
using test::ShapeProperties;

std::unique_ptr<ArcSegment> makeArc (ShapeProperties properties)
{
    auto node = test::shapeNode (ids::ArcSegment, properties);
    node.setProperty (ids::width, 100, nullptr);
    node.setProperty (ids::height, 100, nullptr);
    return std::make_unique<ArcSegment> (node);
}

// The point at this distance from the centre of the 100 by 100 arc, degrees
// clockwise from the top.
juce::Point<float> pointAt (float degrees, float radius = 47.5f)
{
    // At 90 degrees and the default radius this gives 97.5, 50; the cosine is subtracted because y
    // grows downwards.
    const auto radians = juce::degreesToRadians (degrees);
    return { 50.0f + radius * std::sin (radians), 50.0f - radius * std::cos (radians) };
}

// A point of the arc: degrees clockwise from the top, distance from the centre.
struct Polar
{
    // The middle of the default ring, which reaches from 45 to 50.
    float degrees, radius = 47.5f;
};

TEST (ArcSegmentShape, SpansFromTheFirstAngleByTheValuesShareOfTheSpanOutsideTheHole)
{
    // By default the arc runs from -140 to 140 degrees. The value takes its share of that span
    // from the start: 0.25 of 280 is 70, so the arc ends at -70, between the tested -75 and -65.
    // The hole's share of the radius 50 gives the inner edge, so 0.5 puts it at 25, between 24.5
    // and 25.5.
    const struct
    {
        const char* name;
        ShapeProperties properties;
        std::vector<Polar> inside, outside;
    } cases[] = {
        { "defaults: 280 degrees around the top",
          {},
          { { 0 }, { -139 }, { 139 }, { 90 }, { -90 } },
          { { 180 }, { -141 }, { 141 } } },
        { "value 0.5 ends at the top", { { ids::value, 0.5 } }, { { -139 }, { -5 } }, { { 5 }, { 90 } } },
        { "value 0.25", { { ids::value, 0.25 } }, { { -75 } }, { { -65 }, { 0 } } },
        { "value 0 draws nothing", { { ids::value, 0 } }, {}, { { -140 }, { -139 }, { 0 }, { 139 }, { 180 } } },
        { "quarter from the top to the right",
          { { ids::rotateDegreeMin, 0 }, { ids::rotateDegreeMax, 90 } },
          { { 5 }, { 45 }, { 85 } },
          { { -5 }, { 95 }, { 180 } } },
        { "against the clock",
          { { ids::rotateDegreeMin, 90 }, { ids::rotateDegreeMax, 0 } },
          { { 45 } },
          { { -45 }, { 135 } } },
        { "default ring of a tenth of the radius",
          {},
          { { 0, 45.5f }, { 0, 49.5f } },
          { { 0, 0 }, { 0, 20 }, { 0, 44.5f } } },
        { "hole of half the radius",
          { { ids::innerHoleProportion, 0.5 } },
          { { 0, 25.5f }, { 0, 49.5f } },
          { { 0, 0 }, { 0, 24.5f } } },
        { "pie slice", { { ids::innerHoleProportion, 0 } }, { { 0, 0.5f }, { 0, 20 }, { 0, 49.5f } }, {} },
    };

    for (const auto& c : cases)
    {
        const auto shape = makeArc (c.properties);
        const auto contains = [&shape] (Polar p) { return shape->getPath().contains (pointAt (p.degrees, p.radius)); };
        for (const auto p : c.inside)
            EXPECT_TRUE (contains (p)) << c.name << ", " << p.degrees << " degrees at " << p.radius;
        for (const auto p : c.outside)
            EXPECT_FALSE (contains (p)) << c.name << ", " << p.degrees << " degrees at " << p.radius;
    }
}

TEST (ArcSegmentShape, ValueAndHoleAreClampedToTheirRange)
{
    test::LuaLogCapture log;
    const auto shape = makeArc ({ { ids::value, 2 }, { ids::innerHoleProportion, -1 } });

    EXPECT_EQ (test::warningTexts (log),
               (std::vector<std::string> {
                   "'shape.innerHoleProportion': Value must be between 0 and 1, but is -1; clamping to 0.",
                   "'shape.value': Value must be between 0 and 1, but is 2; clamping to 1." }));
    EXPECT_EQ (static_cast<double> (shape->getNode().getProperty (ids::value)), 1.0);
    EXPECT_EQ (static_cast<double> (shape->getNode().getProperty (ids::innerHoleProportion)), 0.0);
    // Only 10 from the centre, so the point is inside only if the hole has closed, and at 139
    // degrees only if the value is close to 1.
    EXPECT_TRUE (shape->getPath().contains (pointAt (139, 10)));
}

TEST (ArcSegmentShape, ChangesRebuildThePath)
{
    const auto shape = makeArc ({});
    auto node = shape->getNode();

    node.setProperty (ids::value, 0.5, nullptr);
    EXPECT_FALSE (shape->getPath().contains (pointAt (90)));

    // The changes add up: half of the span from -140 to 360 is 250 degrees, so the arc now ends at
    // 110 and covers 90.
    node.setProperty (ids::rotateDegreeMax, 360, nullptr);
    EXPECT_TRUE (shape->getPath().contains (pointAt (90)));

    // Now half of 0 to 360, so the left side is no longer covered.
    node.setProperty (ids::rotateDegreeMin, 0, nullptr);
    EXPECT_FALSE (shape->getPath().contains (pointAt (-90)));

    node.setProperty (ids::innerHoleProportion, 0, nullptr);
    EXPECT_TRUE (shape->getPath().contains (pointAt (90, 10)));

    shape->setSize (200, 100);
    // Beyond the right edge of the former 100 wide shape, so only a path rebuilt for the new size
    // contains it.
    EXPECT_TRUE (shape->getPath().contains ({ 150, 50 }));
}

TEST (ArcSegmentShape, NaturalHitTestsAnswerForTheWholeEllipse)
{
    // The results fit an ellipse whose radii grow by the margin: the corner point lies about 63.6
    // from the centre, outside 50 but inside 50 + 14 = 64. At x = -3 the distance is 53, within 50
    // + 4, and at -6 it is 56, beyond it.
    const struct
    {
        const char* name;
        int x, y, expand;
        bool hit;
    } cases[] = {
        { "centre, inside the hole", 50, 50, 0, true },
        { "bottom, where no segment is drawn", 50, 95, 0, true },
        { "corner", 5, 5, 0, false },
        { "corner, within a margin", 5, 5, 14, true },
        { "left of the ellipse, within a margin", -3, 50, 4, true },
        { "left of the ellipse, beyond the margin", -6, 50, 4, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeArc ({})->naturalHitTest (c.x, c.y, c.expand, c.expand), c.hit) << c.name;
}
} // namespace
