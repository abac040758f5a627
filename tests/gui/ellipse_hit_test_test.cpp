#include "gui/ellipse_hit_test.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    juce::Rectangle<int> bounds;
    int x, y, expandX, expandY;
    bool hits;
};

void expectHits (std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (tolvin::ellipseHitTest (c.bounds, c.x, c.y, c.expandX, c.expandY), c.hits)
            << c.bounds.toString() << " at " << c.x << ", " << c.y << " widened by " << c.expandX << ", " << c.expandY;
}

TEST (EllipseHitTest, PointsInsideTheWidenedEllipse)
{
    expectHits ({
        // A circle of diameter 10: its rim counts as outside.
        { { 0, 0, 10, 10 }, 5, 5, 0, 0, true },
        { { 0, 0, 10, 10 }, 1, 5, 0, 0, true },
        { { 0, 0, 10, 10 }, 9, 5, 0, 0, true },
        { { 0, 0, 10, 10 }, 0, 5, 0, 0, false },
        { { 0, 0, 10, 10 }, 10, 5, 0, 0, false },
        { { 0, 0, 10, 10 }, 1, 1, 0, 0, false },
        { { 0, 0, 10, 10 }, 2, 2, 0, 0, true },
        // The margins widen the ellipse on each side.
        { { 0, 0, 10, 10 }, 0, 5, 2, 0, true },
        { { 0, 0, 10, 10 }, -1, 5, 2, 0, true },
        { { 0, 0, 10, 10 }, -2, 5, 2, 0, false },
        { { 0, 0, 10, 10 }, 5, -1, 0, 2, true },
        { { 0, 0, 10, 10 }, 5, -1, 2, 0, false },
        // An offset, flat ellipse.
        { { 20, 30, 8, 4 }, 24, 32, 0, 0, true },
        { { 20, 30, 8, 4 }, 21, 32, 0, 0, true },
        { { 20, 30, 8, 4 }, 20, 32, 0, 0, false },
        { { 20, 30, 8, 4 }, 24, 31, 0, 0, true },
        { { 20, 30, 8, 4 }, 24, 30, 0, 0, false },
        { { 20, 30, 8, 4 }, 5, 5, 0, 0, false },
        // An odd size centres at the truncated half.
        { { 0, 0, 5, 5 }, 0, 2, 0, 0, true },
        { { 0, 0, 5, 5 }, 4, 2, 0, 0, true },
        { { 0, 0, 5, 5 }, 2, 0, 0, 0, true },
        { { 0, 0, 5, 5 }, 0, 0, 0, 0, false },
        { { 0, 0, 5, 5 }, 1, 1, 0, 0, true },
    });
}

TEST (EllipseHitTest, AnEmptyWidthOrHeightLeavesALineOfPoints)
{
    expectHits ({
        // No width: the left edge, from the top to just above the bottom.
        { { 5, 10, 0, 6 }, 5, 10, 0, 0, true },
        { { 5, 10, 0, 6 }, 5, 15, 0, 0, true },
        { { 5, 10, 0, 6 }, 5, 16, 0, 0, false },
        { { 5, 10, 0, 6 }, 5, 9, 0, 0, false },
        { { 5, 10, 0, 6 }, 4, 12, 0, 0, false },
        { { 5, 10, 0, 6 }, 6, 12, 0, 0, false },
        { { 5, 10, 0, 6 }, 5, 8, 0, 2, true },
        // No height: the top edge.
        { { 5, 10, 6, 0 }, 5, 10, 0, 0, true },
        { { 5, 10, 6, 0 }, 10, 10, 0, 0, true },
        { { 5, 10, 6, 0 }, 11, 10, 0, 0, false },
        { { 5, 10, 6, 0 }, 7, 11, 0, 0, false },
        { { 5, 10, 6, 0 }, 3, 10, 2, 0, true },
        // Neither: nothing.
        { { 3, 3, 0, 0 }, 3, 3, 0, 0, false },
        // Negative margins cannot make a size below 0.
        { { 0, 0, 4, 4 }, 2, 1, -2, 0, true },
        { { 0, 0, 4, 4 }, 1, 1, -2, 0, false },
        { { 0, 0, 4, 4 }, 2, 1, -3, 0, false },
        { { 0, 0, 4, 4 }, 3, 1, -3, 0, true },
    });
}
} // namespace
