#include "gui/popup_towards_region.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using Point = juce::Point<int>;
using Bounds = juce::Rectangle<int>;

bool contains (const juce::Path& region, Point point)
{
    return region.contains (point.toFloat(), 1.0f);
}

TEST (PopupTowardsRegion, TheTriangleAimsAtTheContentsNearestEdge)
{
    // The anchor a button at 100, 100 of 40 by 20.
    const Bounds anchor { 100, 100, 40, 20 };
    const struct
    {
        const char* name;
        Point mouse;
        Bounds content;
        Point point;
        bool inside;
    } cases[] = {
        // Content to the right, 200 high: a window of 50 centred on it (y 175 to 225) is moved to hold y 110.
        { "to the right, on the way", { 130, 110 }, { 300, 100, 150, 200 }, { 250, 120 }, true },
        { "to the right, the base's lower end", { 130, 110 }, { 300, 100, 150, 200 }, { 298, 163 }, true },
        { "to the right, below the base", { 130, 110 }, { 300, 100, 150, 200 }, { 298, 172 }, false },
        { "to the right, the base's upper end", { 130, 110 }, { 300, 100, 150, 200 }, { 298, 105 }, true },
        { "to the right, above the base", { 130, 110 }, { 300, 100, 150, 200 }, { 298, 100 }, false },
        { "to the right, behind the apex", { 130, 110 }, { 300, 100, 150, 200 }, { 120, 130 }, false },
        // A content lower than 50 gives its whole height, plus 6 on each side.
        { "to the right, low content", { 130, 110 }, { 300, 100, 150, 20 }, { 298, 124 }, true },
        { "to the right, below low content", { 130, 110 }, { 300, 100, 150, 20 }, { 298, 131 }, false },
        // Content to the left: the base on its right edge.
        { "to the left", { 110, 110 }, { 0, 90, 50, 100 }, { 70, 112 }, true },
        { "to the left, off the edge", { 110, 110 }, { 0, 90, 50, 100 }, { 70, 160 }, false },
        // Content below the mouse: the base on its top edge, a window of 50 around x 110.
        { "below", { 110, 110 }, { 60, 200, 200, 100 }, { 112, 180 }, true },
        { "below, beside the window", { 110, 110 }, { 60, 200, 200, 100 }, { 170, 198 }, false },
        // Content above: the base on its bottom edge.
        { "above", { 110, 110 }, { 60, 0, 200, 50 }, { 110, 70 }, true },
        { "above, beside the window", { 110, 110 }, { 60, 0, 200, 50 }, { 200, 52 }, false },
        // With the mouse on the content there is no triangle: only the anchor counts.
        { "mouse inside the content", { 110, 110 }, { 90, 90, 100, 100 }, { 160, 160 }, false },
        { "mouse inside the content, on the anchor", { 110, 110 }, { 90, 90, 100, 100 }, { 120, 110 }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (contains (makeTowardsRegion (c.mouse, anchor, c.content), c.point), c.inside) << c.name;
}

TEST (PopupTowardsRegion, TheAnchorShrinksOnlyAlongSidesLongerThanEight)
{
    // The mouse inside the content, so the region is the anchor part alone.
    const Bounds content { 0, 0, 1000, 1000 };
    const Point mouse { 500, 500 };
    const struct
    {
        Bounds anchor;
        Point point;
        bool inside;
    } cases[] = {
        { { 100, 100, 40, 20 }, { 104, 110 }, true },
        { { 100, 100, 40, 20 }, { 100, 110 }, false },
        { { 100, 100, 40, 20 }, { 136, 110 }, true },
        { { 100, 100, 40, 20 }, { 140, 110 }, false },
        { { 100, 100, 40, 20 }, { 120, 98 }, false },
        // 8 high: the full height counts.
        { { 100, 100, 40, 8 }, { 120, 101 }, true },
        { { 100, 100, 40, 8 }, { 100, 104 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (contains (makeTowardsRegion (mouse, c.anchor, content), c.point), c.inside)
            << c.anchor.toString() << " " << c.point.toString();
}
} // namespace
