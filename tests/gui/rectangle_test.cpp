/*
 * Checks the path, the painting, the hit tests and the live updates of a rectangle shape of 100 by
 * 50. Each test builds its shape through makeRectangle from a list of properties and then asks the
 * shape itself or renders it into an image. The cases turn on one distinction: with a radius and
 * at least one curved corner the shape has a path, otherwise the path is empty and the plain
 * bounds are painted and hit.
 */
#include "gui/rectangle.h"
#include "tests/gui/shape_test_support.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tolvin;
using test::ShapeProperties;

// Held in 64 bits, because 0xffffffff does not fit a positive int.
const auto white = test::int64Var (0xffffffff);
// No case sets a fill colour, so grey is what the shapes from makeRectangle are filled with. The
// entry nothing is a pixel left transparent.
const juce::Colour grey { 0xff808080 }, stroke { 0xffffffff }, nothing { 0x00000000 };

// The size is set after the properties, so a width or height among them would be overwritten.
std::unique_ptr<Rectangle> makeRectangle (ShapeProperties properties)
{
    auto node = test::shapeNode (ids::Rectangle, properties);
    node.setProperty (ids::width, 100, nullptr);
    node.setProperty (ids::height, 50, nullptr);
    return std::make_unique<Rectangle> (node);
}

TEST (RectangleShape, RoundsTheChosenCornersOfTheInsetRectangle)
{
    const struct
    {
        const char* name;
        ShapeProperties properties;
        // Empty bounds stand for no path at all. A stroke of 4 moves the path in by half its
        // width, 2 on each side: 100 - 4 = 96 and 50 - 4 = 46.
        juce::Rectangle<float> pathBounds;
    } cases[] = {
        { "default radius 4", {}, { 0, 0, 100, 50 } },
        { "stroke 4", { { ids::strokeColor, white }, { ids::strokeWidth, 4 } }, { 2, 2, 96, 46 } },
        { "radius 0 has no path", { { ids::cornerRadius, 0 } }, {} },
        { "no curved corner has no path",
          { { ids::curveTopLeft, false },
            { ids::curveTopRight, false },
            { ids::curveBottomLeft, false },
            { ids::curveBottomRight, false } },
          {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeRectangle (c.properties)->getPath().getBounds(), c.pathBounds) << c.name;
}

TEST (RectangleShape, WithoutARoundedCornerFillsItsBoundsAndDrawsTheBorderInsideThem)
{
    const auto allSquare = ShapeProperties { { ids::strokeColor, white },     { ids::strokeWidth, 4 },
                                             { ids::curveTopLeft, false },    { ids::curveTopRight, false },
                                             { ids::curveBottomLeft, false }, { ids::curveBottomRight, false } };
    // The border of 4 lies wholly inside the bounds: columns 0 to 3 and 96 to 99, and at the
    // bottom rows 46 to 49. That is why (50, 45) is still fill and (50, 46) is stroke.
    const struct
    {
        const char* name;
        ShapeProperties properties;
        std::vector<std::pair<juce::Point<int>, juce::Colour>> pixels;
    } cases[] = {
        { "radius 0, no stroke",
          { { ids::cornerRadius, 0 } },
          { { { 0, 0 }, grey }, { { 99, 49 }, grey }, { { 50, 25 }, grey } } },
        { "radius 0, stroke 4",
          { { ids::cornerRadius, 0 }, { ids::strokeColor, white }, { ids::strokeWidth, 4 } },
          { { { 0, 0 }, stroke },
            { { 3, 25 }, stroke },
            { { 96, 25 }, stroke },
            { { 5, 25 }, grey },
            { { 50, 45 }, grey },
            { { 50, 46 }, stroke } } },
        { "no corner curved, stroke 4",
          allSquare,
          { { { 0, 0 }, stroke }, { { 3, 25 }, stroke }, { { 5, 25 }, grey }, { { 99, 49 }, stroke } } },
        { "rounded, stroke 4",
          { { ids::cornerRadius, 10 }, { ids::strokeColor, white }, { ids::strokeWidth, 4 } },
          { { { 0, 0 }, nothing }, { { 99, 49 }, nothing }, { { 50, 1 }, stroke }, { { 50, 25 }, grey } } },
        { "only the top left corner rounded",
          { { ids::cornerRadius, 10 },
            { ids::curveTopRight, false },
            { ids::curveBottomLeft, false },
            { ids::curveBottomRight, false } },
          { { { 0, 0 }, nothing }, { { 99, 0 }, grey }, { { 0, 49 }, grey }, { { 99, 49 }, grey } } },
    };

    for (const auto& c : cases)
    {
        const auto shape = makeRectangle (c.properties);
        const auto image = test::renderComponent (*shape);
        for (const auto& [point, colour] : c.pixels)
            EXPECT_TRUE (test::pixelIsNear (image, point.x, point.y, colour)) << c.name;
    }
}

TEST (RectangleShape, NaturalHitTestsCoverThePaintedArea)
{
    // Margins widen the area on both sides: with 3, x = -3 is the last hit on the left and y = 52
    // the last below a height of 50. For radius 20 the corner's curve is centred on (20, 20); (1,
    // 1) is about 26.9 away, so some 6.9 outside it, which a margin of 8 reaches and one of 6 does
    // not.
    const struct
    {
        const char* name;
        ShapeProperties properties;
        int x, y, expandX, expandY;
        bool hit;
    } cases[] = {
        { "square: corner", { { ids::cornerRadius, 0 } }, 0, 0, 0, 0, true },
        { "square: far corner", { { ids::cornerRadius, 0 } }, 99, 49, 0, 0, true },
        { "square: left of it within the margin", { { ids::cornerRadius, 0 } }, -3, 10, 3, 0, true },
        { "square: left of it beyond the margin", { { ids::cornerRadius, 0 } }, -4, 10, 3, 0, false },
        { "square: below it within the margin", { { ids::cornerRadius, 0 } }, 10, 52, 0, 3, true },
        { "square: outside without margins", { { ids::cornerRadius, 0 } }, 100, 10, 0, 0, false },
        { "rounded: middle", { { ids::cornerRadius, 20 } }, 50, 25, 0, 0, true },
        { "rounded: outside the corner's curve", { { ids::cornerRadius, 20 } }, 1, 1, 0, 0, false },
        { "rounded: corner within a margin", { { ids::cornerRadius, 20 } }, 1, 1, 8, 8, true },
        { "rounded: corner beyond a margin", { { ids::cornerRadius, 20 } }, 1, 1, 6, 6, false },
        { "rounded: left of it within the margin", { { ids::cornerRadius, 20 } }, -3, 25, 4, 4, true },
        { "rounded: left of it beyond the margin", { { ids::cornerRadius, 20 } }, -5, 25, 4, 4, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeRectangle (c.properties)->naturalHitTest (c.x, c.y, c.expandX, c.expandY), c.hit) << c.name;
}

TEST (RectangleShape, CornerChangesRebuildThePath)
{
    const auto shape = makeRectangle ({ { ids::cornerRadius, 0 } });
    // The copy refers to the same node as the shape, so the writes below reach the shape.
    auto node = shape->getNode();
    EXPECT_TRUE (shape->getPath().isEmpty());

    node.setProperty (ids::cornerRadius, 10, nullptr);
    EXPECT_EQ (shape->getPath().getBounds(), juce::Rectangle<float> (0, 0, 100, 50));
    // The bounds alone would not show the rounding: (1, 1) is about 12.7 from the curve's centre
    // (10, 10), beyond the radius of 10.
    EXPECT_FALSE (shape->getPath().contains (1, 1));

    // One square corner takes in (1, 1), yet the path stays because three corners are still
    // curved.
    node.setProperty (ids::curveTopLeft, false, nullptr);
    EXPECT_TRUE (shape->getPath().contains (1, 1));

    // Once the last curved corner goes, the shape has to drop its path and not keep a square one.
    node.setProperty (ids::curveTopRight, false, nullptr);
    node.setProperty (ids::curveBottomLeft, false, nullptr);
    node.setProperty (ids::curveBottomRight, false, nullptr);
    EXPECT_TRUE (shape->getPath().isEmpty());
}
} // namespace
