/*
 * Checks how FilledStrokedPath sizes, paints and hit-tests a shape from the properties in its
 * DataTree node. RecordingShape notes the rectangles passed to buildPath, which exposes the stroke
 * inset without rendering. Ellipse is used where painted pixels, hit tests or accessibility
 * matter. Some tests set the properties before construction, others change the node or the size of
 * a live shape and expect the path or the gradient to follow.
 */
#include "gui/ellipse.h"
#include "tests/gui/shape_test_support.h"
#include "tests/support/headless_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tolvin;
using test::luaTable;
using test::makeShape;
using test::ShapeProperties;
using Bounds = juce::Rectangle<float>;

/** A shape that records every rectangle it is asked to build its path in. */
struct RecordingShape final : FilledStrokedPath
{
    // rebuildPath() is called here because a virtual call made inside the base constructor would
    // not reach this class's buildPath. It also guarantees a first entry in built.
    explicit RecordingShape (const DataTree& node) : FilledStrokedPath (node) { rebuildPath(); }

    void buildPath (juce::Path& path, juce::Rectangle<float> bounds) override
    {
        built.push_back (bounds);
        // Without clearing, an earlier and larger rectangle could stay in the path and getBounds()
        // would cover both.
        path.clear();
        path.addRectangle (bounds);
    }

    // Tests look at the last entry, so a shape may rebuild more than once without failing.
    std::vector<Bounds> built;
};

const auto white = test::int64Var (0xffffffff);
const auto red = test::int64Var (0xffff0000);
const auto blue = test::int64Var (0xff0000ff);

// FilledStrokedPath reads x and y as fractions of the shape's size: (1, 0.5) is the middle of the
// right edge, whatever the width.
juce::var stop (float x, float y, const juce::var& colour)
{
    return luaTable ({}, { { "x", x }, { "y", y }, { "color", colour } });
}

juce::var gradient (juce::var first, juce::var second, const char* type = "linear")
{
    return luaTable ({ std::move (first), std::move (second) }, { { "type", type } });
}

// Red to blue at fraction t of the way.
juce::Colour redToBlue (float t)
{
    return juce::Colour (0xffff0000).interpolatedWith (juce::Colour (0xff0000ff), t);
}

// The inset is half the stroke width on each side: width 4 turns 100 x 50 into (2, 2, 96, 46).
// Sizes stop at 0 rather than going negative: width 60 insets by 30, leaving a width of 100 - 60 =
// 40 and a height of 0 instead of -10. A stroke counts as visible when its width is above 0 and
// its colour is not fully transparent; alpha 1 is enough.
TEST (FilledStrokedPath, AVisibleStrokeInsetsThePathByHalfItsWidth)
{
    const struct
    {
        const char* name;
        int width, height;
        ShapeProperties properties;
        Bounds built;
    } cases[] = {
        { "no stroke", 100, 50, {}, { 0, 0, 100, 50 } },
        { "visible stroke", 100, 50, { { ids::strokeColor, white }, { ids::strokeWidth, 4 } }, { 2, 2, 96, 46 } },
        { "transparent stroke colour", 100, 50, { { ids::strokeWidth, 4 } }, { 0, 0, 100, 50 } },
        { "barely visible stroke colour",
          100,
          50,
          { { ids::strokeColor, test::int64Var (0x01000000) }, { ids::strokeWidth, 4 } },
          { 2, 2, 96, 46 } },
        { "zero width", 100, 50, { { ids::strokeColor, white }, { ids::strokeWidth, 0 } }, { 0, 0, 100, 50 } },
        { "negative width", 100, 50, { { ids::strokeColor, white }, { ids::strokeWidth, -4 } }, { 0, 0, 100, 50 } },
        { "wider than the height",
          100,
          50,
          { { ids::strokeColor, white }, { ids::strokeWidth, 60 } },
          { 30, 30, 40, 0 } },
        { "wider than both sides",
          100,
          50,
          { { ids::strokeColor, white }, { ids::strokeWidth, 120 } },
          { 60, 60, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto node = test::shapeNode (ids::Rectangle, c.properties);
        // The size must be in the node before the shape is built, since the checks follow
        // construction with no setSize() in between.
        node.setProperty (ids::width, c.width, nullptr);
        node.setProperty (ids::height, c.height, nullptr);
        const RecordingShape shape (node);
        // Stops the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE (shape.built.empty()) << c.name;
        EXPECT_EQ (shape.built.back(), c.built) << c.name;
        EXPECT_EQ (shape.getPath().getBounds(), c.built) << c.name;
    }
}

TEST (FilledStrokedPath, ThePathFollowsTheStrokeAndTheSize)
{
    const auto node = test::shapeNode (ids::Rectangle, { { ids::width, 100 }, { ids::height, 50 } });
    RecordingShape shape (node);

    // A non-const handle to the same data as node: changes made through it reach the shape.
    auto tree = node;
    tree.setProperty (ids::strokeColor, white, nullptr);
    tree.setProperty (ids::strokeWidth, 10, nullptr);
    // Stroke 10 insets by 5, so 100 x 50 becomes 90 x 40 at (5, 5).
    EXPECT_EQ (shape.getPath().getBounds(), Bounds (5, 5, 90, 40));

    shape.setSize (60, 30);
    EXPECT_EQ (shape.getPath().getBounds(), Bounds (5, 5, 50, 20));

    // Colour 0 is fully transparent, so the inset disappears although strokeWidth is still 10.
    tree.setProperty (ids::strokeColor, 0, nullptr);
    EXPECT_EQ (shape.getPath().getBounds(), Bounds (0, 0, 60, 30));
}

TEST (FilledStrokedPath, FillsAndGradientsArePaintedAcrossTheShape)
{
    const struct
    {
        const char* name;
        juce::var fill;
        std::vector<std::pair<juce::Point<int>, juce::Colour>> pixels;
    } cases[] = {
        { "default grey, nothing outside the ellipse",
          {},
          { { { 50, 50 }, juce::Colour (0xff808080) }, { { 3, 3 }, juce::Colour (0x00000000) } } },
        { "colour", test::int64Var (0xff00ff00), { { { 50, 50 }, juce::Colour (0xff00ff00) } } },
        { "translucent colour", test::int64Var (0x800000ff), { { { 50, 50 }, juce::Colour (0x800000ff) } } },
        { "linear, left to right",
          gradient (stop (0, 0.5f, red), stop (1, 0.5f, blue)),
          { { { 10, 50 }, redToBlue (0.1f) }, { { 50, 50 }, redToBlue (0.5f) }, { { 90, 50 }, redToBlue (0.9f) } } },
        { "linear, top to bottom",
          gradient (stop (0.5f, 0, red), stop (0.5f, 1, blue)),
          { { { 50, 10 }, redToBlue (0.1f) }, { { 50, 90 }, redToBlue (0.9f) } } },
        { "linear over the middle half",
          gradient (stop (0.25f, 0.5f, red), stop (0.75f, 0.5f, blue)),
          { { { 10, 50 }, redToBlue (0) }, { { 50, 50 }, redToBlue (0.5f) }, { { 90, 50 }, redToBlue (1) } } },
        { "radial from the centre",
          gradient (stop (0.5f, 0.5f, red), stop (1, 0.5f, blue), "radial"),
          { { { 50, 50 }, redToBlue (0) }, { { 70, 50 }, redToBlue (0.4f) }, { { 50, 10 }, redToBlue (0.8f) } } },
    };

    for (const auto& c : cases)
    {
        auto node = test::shapeNode (ids::Ellipse, { { ids::width, 100 }, { ids::height, 100 } });
        // A void fill leaves the property unset, which is how the default grey is tested.
        if (! c.fill.isVoid())
            node.setProperty (ids::backgroundColor, c.fill, nullptr);
        Ellipse shape (node);
        const auto image = test::renderComponent (shape);
        for (const auto& [point, colour] : c.pixels)
            EXPECT_TRUE (test::pixelIsNear (image, point.x, point.y, colour)) << c.name;
    }
}

// Fractions have to be turned into pixels again after a resize. At width 200, pixel 100 must be
// halfway; a gradient still laid out for width 100 would already be blue there.
TEST (FilledStrokedPath, TheGradientIsPlacedAgainWhenTheSizeOrTheFillChanges)
{
    const auto owned = makeShape<Ellipse> (ids::Ellipse, { { ids::width, 100 }, { ids::height, 100 } });
    auto& shape = *owned;
    auto tree = shape.getNode();

    tree.setProperty (ids::backgroundColor, gradient (stop (0, 0.5f, red), stop (1, 0.5f, blue)), nullptr);
    EXPECT_TRUE (test::pixelIsNear (test::renderComponent (shape), 25, 50, redToBlue (0.25f)));

    shape.setSize (200, 100);
    auto image = test::renderComponent (shape);
    EXPECT_TRUE (test::pixelIsNear (image, 100, 50, redToBlue (0.5f)));
    EXPECT_TRUE (test::pixelIsNear (image, 180, 50, redToBlue (0.9f)));

    // A plain colour must replace the gradient completely, so the same pixel that was nearly blue
    // turns white.
    tree.setProperty (ids::backgroundColor, white, nullptr);
    EXPECT_TRUE (test::pixelIsNear (test::renderComponent (shape), 180, 50, juce::Colour (0xffffffff)));
}

// A 4-pixel stroke is centred on a path inset by 2, so at the top it covers roughly y 0 to 4.
// Pixel 1 therefore shows the stroke and pixel 8 the fill. The "zero width" case sets no
// strokeWidth at all and so relies on the default drawing no outline.
TEST (FilledStrokedPath, AVisibleStrokeOutlinesThePathInsideTheComponent)
{
    const struct
    {
        const char* name;
        ShapeProperties stroke;
        juce::Colour top, inside;
    } cases[] = {
        { "visible",
          { { ids::strokeColor, white }, { ids::strokeWidth, 4 } },
          juce::Colour (0xffffffff),
          juce::Colour (0xff808080) },
        { "transparent colour", { { ids::strokeWidth, 4 } }, juce::Colour (0xff808080), juce::Colour (0xff808080) },
        { "zero width", { { ids::strokeColor, white } }, juce::Colour (0xff808080), juce::Colour (0xff808080) },
    };

    for (const auto& c : cases)
    {
        auto node = test::shapeNode (ids::Ellipse, c.stroke);
        node.setProperty (ids::width, 100, nullptr);
        node.setProperty (ids::height, 100, nullptr);
        Ellipse shape (node);
        const auto image = test::renderComponent (shape);
        EXPECT_TRUE (test::pixelIsNear (image, 50, 1, c.top)) << c.name;
        EXPECT_TRUE (test::pixelIsNear (image, 50, 8, c.inside)) << c.name;
    }
}

TEST (FilledStrokedPath, NaturalHitTestsFollowThePathWithMarginsWidenedByAVisibleStroke)
{
    // A circle of radius 50: (5, 5) lies 13.6 pixels outside it, 15.6 outside
    // the circle of radius 48 that a 4-pixel stroke leaves.
    const struct
    {
        const char* name;
        ShapeProperties stroke;
        // expand is passed as both the horizontal and the vertical margin.
        int x, y, expand;
        bool hit;
    } cases[] = {
        { "centre", {}, 50, 50, 0, true },
        { "corner", {}, 5, 5, 0, false },
        { "corner, margin short of the outline", {}, 5, 5, 13, false },
        { "corner, margin reaching the outline", {}, 5, 5, 14, true },
        { "stroke 4, margin 11 widened to 15",
          { { ids::strokeColor, white }, { ids::strokeWidth, 4 } },
          5,
          5,
          11,
          false },
        { "stroke 4, margin 12 widened to 16",
          { { ids::strokeColor, white }, { ids::strokeWidth, 4 } },
          5,
          5,
          12,
          true },
        { "stroke 3.5 widens by 4", { { ids::strokeColor, white }, { ids::strokeWidth, 3.5 } }, 5, 5, 12, true },
        { "transparent stroke does not widen", { { ids::strokeWidth, 4 } }, 5, 5, 12, false },
        { "on the stroke, outside the inset path",
          { { ids::strokeColor, white }, { ids::strokeWidth, 4 } },
          50,
          1,
          0,
          true },
    };

    // A visible stroke widens the margin by its full width, rounded up. Stroke 3.5 leaves a radius
    // of 48.25, which puts (5, 5) about 15.4 pixels outside: 12 + 4 = 16 reaches it, 12 + 3 = 15
    // would not. Point (50, 1) lies above the inset path, which starts at y 2, and hits with
    // margin 0 thanks to the widening alone.
    for (const auto& c : cases)
    {
        auto node = test::shapeNode (ids::Ellipse, c.stroke);
        node.setProperty (ids::width, 100, nullptr);
        node.setProperty (ids::height, 100, nullptr);
        Ellipse shape (node);
        EXPECT_EQ (shape.naturalHitTest (c.x, c.y, c.expand, c.expand), c.hit) << c.name;
    }
}

TEST (FilledStrokedPath, ScreenReadersReadTheShapesAccessibilityNode)
{
    // JUCE returns no accessibility handler for a component without a native window, so the shape
    // has to be added to one before it is asked. Declared first, the window also outlives the
    // shape.
    test::HeadlessWindow window;
    auto node = test::shapeNode (ids::Ellipse, { { ids::width, 10 }, { ids::height, 10 } });
    // Role and title come from this child node, not from properties of the shape's own node. It is
    // in place before the shape is constructed.
    node.addChild (DataTree (ids::AccessibilityHandler, { { ids::role, "button" }, { ids::title, "Record" } }), -1,
                   nullptr);
    Ellipse shape (node);
    window.addAndMakeVisible (shape);

    const auto* handler = shape.getAccessibilityHandler();
    // An assertion rather than an expectation, since the next lines dereference the pointer.
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler->getTitle(), "Record");
}
} // namespace
