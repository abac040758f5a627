/*
 * Checks how an SVGPath turns path data and a view box into a path that fits its component. Most
 * tests fill a shape node, construct the SVGPath from it and inspect the resulting juce::Path by
 * its bounds or its element kinds; others render it or hit-test it. The fit depends on the view
 * box, the aspect and justify settings, the stroke and the component size, and it is redone when
 * one of the properties or the size changes. Expected bounds are in component coordinates.
 */
#include "gui/svg_path.h"
#include "tests/gui/shape_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::ShapeProperties;
using Bounds = juce::Rectangle<float>;
using Strings = std::vector<std::string>;

// A square that fills the view box 0 0 24 24.
constexpr auto square = "M0 0 H24 V24 H0 Z";
// A triangle of 10 by 20 at (10, 10).
constexpr auto triangle = "M10 10 L20 10 L20 30 Z";

// The size is set after the given properties, so it wins over a width or height among them, and
// everything is in the node before the shape is constructed.
std::unique_ptr<SVGPath> makeSVGPath (int width, int height, ShapeProperties properties)
{
    auto node = test::shapeNode (ids::SVGPath, properties);
    node.setProperty (ids::width, width, nullptr);
    node.setProperty (ids::height, height, nullptr);
    return std::make_unique<SVGPath> (node);
}

// The texts of a capture, those not logged as errors marked.
Strings errorTexts (const test::LogCapture& log)
{
    Strings result;
    // The mark makes a line of the right text but the wrong level fail an exact comparison with
    // the expected errors.
    for (const auto& line : log.lines())
        result.push_back (line.level == spdlog::level::err ? line.text : "[not an error] " + line.text);
    return result;
}

// The kinds of the path's elements: M, L, Q, C and Z.
std::string elementKinds (const juce::Path& path)
{
    std::string kinds;
    // The iterator stands before the first element until next() is called, and an empty path ends
    // the loop at once, leaving an empty string.
    for (juce::Path::Iterator i (path); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: kinds += 'M'; break;
            case juce::Path::Iterator::lineTo: kinds += 'L'; break;
            case juce::Path::Iterator::quadraticTo: kinds += 'Q'; break;
            case juce::Path::Iterator::cubicTo: kinds += 'C'; break;
            case juce::Path::Iterator::closePath: kinds += 'Z'; break;
        }
    }
    return kinds;
}

TEST (SVGPathShape, TheViewBoxOrThePathsBoundsIsFittedIntoTheComponent)
{
    const auto wrongFormat = "SVGPath viewBox for object 'shape' is in the wrong format.";
    const struct
    {
        const char* name;
        const char* data;
        // Without a value the node gets no viewBox property, and the path's own bounds are fitted
        // silently. An empty string does set the property, which logs wrongFormat before falling
        // back to those bounds.
        std::optional<const char*> viewBox;
        int width, height;
        ShapeProperties properties;
        // With the aspect kept, the smaller scale wins: a 24 by 24 box in 48 by 24 is scaled by 1
        // and centred at x = (48 - 24) / 2 = 12. A stroke of 4 takes 2 from each side, leaving 44
        // by 20 at (2, 2), so the square becomes 20 wide at x = 2 + (44 - 20) / 2 = 14.
        Bounds bounds;
        // Rows that leave this out expect a silent log, which includes the view boxes of four
        // zeros, four words and a negative size.
        Strings log = {};
    } cases[] = {
        { "aspect kept, centred", square, "0 0 24 24", 48, 24, {}, { 12, 0, 24, 24 } },
        { "stretched", square, "0 0 24 24", 48, 24, { { ids::preserveAspectRatio, false } }, { 0, 0, 48, 24 } },
        { "left", square, "0 0 24 24", 48, 24, { { ids::justify, "left" } }, { 0, 0, 24, 24 } },
        { "right", square, "0 0 24 24", 48, 24, { { ids::justify, "right" } }, { 24, 0, 24, 24 } },
        { "top left", square, "0 0 24 24", 48, 24, { { ids::justify, "topLeft" } }, { 0, 0, 24, 24 } },
        { "centred in a tall one", square, "0 0 24 24", 24, 48, {}, { 0, 12, 24, 24 } },
        { "top", square, "0 0 24 24", 24, 48, { { ids::justify, "centerTop" } }, { 0, 0, 24, 24 } },
        { "bottom", square, "0 0 24 24", 24, 48, { { ids::justify, "bottomRight" } }, { 0, 24, 24, 24 } },
        { "commas", square, "0,0,24,24", 48, 24, {}, { 12, 0, 24, 24 } },
        { "comma and blank", square, "0, 0, 24, 24", 48, 24, {}, { 12, 0, 24, 24 } },
        { "view box twice the path", square, "0 0 48 48", 48, 24, {}, { 12, 0, 12, 12 } },
        { "view box with an offset", "M10 10 h10 v10 h-10 z", "10 10 10 10", 20, 20, {}, { 0, 0, 20, 20 } },
        { "a visible stroke insets the target",
          square,
          "0 0 24 24",
          48,
          24,
          { { ids::strokeColor, test::int64Var (0xffffffff) }, { ids::strokeWidth, 4 } },
          { 14, 2, 20, 20 } },
        { "own bounds, aspect kept", triangle, std::nullopt, 40, 40, {}, { 10, 0, 20, 40 } },
        { "own bounds, stretched",
          triangle,
          std::nullopt,
          40,
          40,
          { { ids::preserveAspectRatio, false } },
          { 0, 0, 40, 40 } },
        { "four zeros leave the path as it is", square, "0 0 0 0", 48, 48, {}, { 0, 0, 24, 24 } },
        { "four words read as zeros", square, "a b c d", 48, 48, {}, { 0, 0, 24, 24 } },
        { "negative size of four fields", square, "0 0 -24 24", 48, 48, {}, { 0, 0, 24, 24 } },
        { "three fields", square, "0 0 0", 48, 48, {}, { 0, 0, 48, 48 }, { wrongFormat } },
        { "five fields without a size", square, "0 0 0 0 0", 48, 48, {}, { 0, 0, 48, 48 }, { wrongFormat } },
        { "empty view box", square, "", 48, 48, {}, { 0, 0, 48, 48 }, { wrongFormat } },
        { "no path data", "", "0 0 24 24", 48, 24, {}, {} },
    };

    for (const auto& c : cases)
    {
        // A capture for each row, created before the shape, since the format error is logged
        // during construction.
        test::LuaLogCapture log;
        auto node = test::shapeNode (ids::SVGPath, c.properties);
        node.setProperty (ids::width, c.width, nullptr);
        node.setProperty (ids::height, c.height, nullptr);
        node.setProperty (ids::pathDefinition, c.data, nullptr);
        if (c.viewBox)
            node.setProperty (ids::viewBox, *c.viewBox, nullptr);

        const SVGPath shape (node);
        EXPECT_TRUE (test::boundsAreNear (shape.getPath().getBounds(), c.bounds)) << c.name;
        EXPECT_EQ (errorTexts (log), c.log) << c.name;
    }
}

TEST (SVGPathShape, TheLastSubPathIsClosedOnce)
{
    const struct
    {
        const char* data;
        // Only the last sub-path gains a Z, and only if it lacks one. An earlier open sub-path
        // stays open, as in MLLMLLZ, and an empty path gets no element.
        std::string kinds;
    } cases[] = {
        { "M0 0 L10 0 L10 10", "MLLZ" },
        { "M0 0 L10 0 L10 10 Z", "MLLZ" },
        { "M0 0 L10 0 L10 10 M20 0 L30 0 L30 10", "MLLMLLZ" },
        { "M0 0 Q5 5 10 0", "MQZ" },
        { "", "" },
    };

    // The temporary shape lives until the end of the full expression, so its path is still valid
    // while elementKinds walks it.
    for (const auto& c : cases)
        EXPECT_EQ (elementKinds (makeSVGPath (10, 10, { { ids::pathDefinition, c.data } })->getPath()), c.kinds)
            << c.data;
}

TEST (SVGPathShape, AnOpenTriangleIsStrokedAlongItsClosingSide)
{
    // The data leaves out the diagonal from (40, 40) back to (0, 0). The stroke insets the target
    // to 1 … 39, which keeps that diagonal running through (20, 20). With a transparent
    // background, white at that point can only come from the stroke, while (5, 30) lies outside
    // the triangle.
    const auto shape = makeSVGPath (40, 40,
                                    { { ids::pathDefinition, "M0 0 L40 0 L40 40" },
                                      { ids::preserveAspectRatio, false },
                                      { ids::backgroundColor, 0 },
                                      { ids::strokeColor, test::int64Var (0xffffffff) },
                                      { ids::strokeWidth, 2 } });

    const auto image = test::renderComponent (*shape);
    EXPECT_TRUE (test::pixelIsNear (image, 20, 20, juce::Colour (0xffffffff), 100));
    EXPECT_TRUE (test::pixelIsNear (image, 5, 30, juce::Colour (0x00000000)));
}

TEST (SVGPathShape, ChangesReparseOrRefitThePath)
{
    test::LuaLogCapture log;
    const auto shape = makeSVGPath (48, 24, { { ids::pathDefinition, square }, { ids::viewBox, "0 0 24 24" } });
    // A handle to the shape's own tree, so setting properties on it reaches the shape. The steps
    // below build on each other, each keeping what the earlier ones set.
    auto node = shape->getNode();

    node.setProperty (ids::pathDefinition, "M0 0 H12 V12 H0 Z", nullptr);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 12, 0, 12, 12 }));

    // Halving the view box doubles the scale: the 12 by 12 path now fills the 24 by 24 square in
    // the middle.
    node.setProperty (ids::viewBox, "0 0 12 12", nullptr);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 12, 0, 24, 24 }));

    node.setProperty (ids::justify, "right", nullptr);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 24, 0, 24, 24 }));

    node.setProperty (ids::preserveAspectRatio, false, nullptr);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 0, 0, 48, 24 }));

    // Resizing the component directly must refit the path too, with no property change to trigger
    // it.
    shape->setSize (96, 48);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 0, 0, 96, 48 }));

    // The path covers half of the view box in each direction, hence half of 96 by 48.
    node.setProperty (ids::viewBox, "0 0 24 24", nullptr);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 0, 0, 48, 24 }));

    // Removing the property returns to the path's own bounds and, unlike a malformed view box,
    // logs nothing.
    node.removeProperty (ids::viewBox, nullptr);
    EXPECT_TRUE (test::boundsAreNear (shape->getPath().getBounds(), { 0, 0, 96, 48 }));
    EXPECT_TRUE (log.texts().empty());
}

TEST (SVGPathShape, NaturalHitTestsFollowTheFittedPath)
{
    // The triangle (0, 0), (24, 0), (24, 24) drawn in the middle square 12 … 36.
    const auto shape =
        makeSVGPath (48, 24, { { ids::pathDefinition, "M0 0 L24 0 L24 24 Z" }, { ids::viewBox, "0 0 24 24" } });
    const struct
    {
        // A point is inside where x - 12 is at least y, up to x = 36. At (14, 5) it is 2 against
        // 5, a miss about 2.1 from the diagonal, which an expansion of 3 bridges. The point (40,
        // 5) is 4 right of the edge, so 3 falls short and 5 reaches it.
        int x, y, expand;
        bool hit;
    } cases[] = {
        { 30, 5, 0, true }, { 5, 5, 0, false },  { 14, 5, 0, false },
        { 14, 5, 3, true }, { 40, 5, 3, false }, { 40, 5, 5, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shape->naturalHitTest (c.x, c.y, c.expand, c.expand), c.hit)
            << "(" << c.x << ", " << c.y << ") expand " << c.expand;
}
} // namespace
