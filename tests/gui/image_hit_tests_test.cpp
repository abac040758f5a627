/*
 * Pins down which points hit the visible pixels of an image, one frame of a sprite strip, or a
 * path, and how far the two expands widen that hit. Small pictures and paths are drawn in memory,
 * and tables of points on both sides of each border are run against them. The sprite cases are
 * written once, as positions along and across the strip, and swapped for the vertical run.
 */
#include "gui/image_hit_tests.h"
#include "tests/support/project_resources_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using namespace tolvin;

/** A transparent picture with barely visible pixels (alpha 1) at the points. */
juce::Image pictureWithDots (int width, int height, std::initializer_list<juce::Point<int>> dots)
{
    // The last argument clears the picture; without it the pixels could hold leftovers that hit by
    // chance.
    juce::Image picture (juce::Image::ARGB, width, height, true);
    // Alpha 1 is the lowest value that is not fully transparent, so a hit test with a higher
    // threshold would fail the cases that expect a hit.
    for (const auto dot : dots)
        picture.setPixelAt (dot.x, dot.y, juce::Colour (0x01ffffff));
    return picture;
}

// One point with its expands and the expected answer. The tables fill it by position, so the order
// of the members matters.
struct HitCase
{
    int x, y, expandX, expandY;
    bool hit;
};

// Names the failing case, since a whole table shares one EXPECT line.
std::string describe (const HitCase& c)
{
    std::ostringstream text;
    text << "(" << c.x << ", " << c.y << ") expand " << c.expandX << ", " << c.expandY;
    return text.str();
}

TEST (ImageAlphaHitTest, LooksAtThePixelsWithinTheExpandsAroundThePoint)
{
    const auto picture = pictureWithDots (20, 20, { { 10, 10 } });
    // The range ends one pixel short on the far side: with expand 3, x = 13 covers columns 10 … 15
    // and finds the dot at 10, while x = 14 covers 11 … 16 and misses it. An expand of 0 would
    // make that range empty, so the point's own column or row is read instead. That is why (13,
    // 11) with expands 3, 0 misses: only row 11 is searched.
    const HitCase cases[] = {
        { 10, 10, 0, 0, true },
        { 11, 10, 0, 0, false },
        // Along the row, x - 3 … x + 2.
        { 13, 10, 3, 0, true },
        { 8, 10, 3, 0, true },
        { 7, 10, 3, 0, false },
        { 14, 10, 3, 0, false },
        { 13, 11, 3, 0, false },
        // Along the column, y - 3 … y + 2.
        { 10, 13, 0, 3, true },
        { 10, 8, 0, 3, true },
        { 10, 7, 0, 3, false },
        { 10, 14, 0, 3, false },
        { 11, 13, 0, 3, false },
        // Both: the square x - 2 … x + 1 by y - 2 … y + 1.
        { 12, 12, 2, 2, true },
        { 9, 9, 2, 2, true },
        { 8, 8, 2, 2, false },
        { 13, 10, 2, 2, false },
        { 10, 13, 2, 2, false },
        { 12, 8, 2, 2, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hitTestImageAlpha (picture, c.x, c.y, c.expandX, c.expandY), c.hit) << describe (c);
}

TEST (ImageAlphaHitTest, PixelsOutsideThePictureAreTransparent)
{
    const auto picture = pictureWithDots (20, 20, { { 0, 0 }, { 19, 19 } });
    // A point outside still hits when its range reaches a dot: (-2, 0) with expand 3 covers
    // columns -5 … 0, but (-4, 0) covers -7 … -2. The dots sit in the corners so that clamping a
    // point onto the picture would be noticed: (-1, 0) would land on the dot at (0, 0) and wrongly
    // hit.
    const HitCase cases[] = {
        { -1, 0, 0, 0, false },  { 0, -1, 0, 0, false },  { 20, 19, 0, 0, false }, { -2, 0, 3, 0, true },
        { 21, 19, 3, 0, true },  { 0, -2, 0, 3, true },   { -1, -1, 2, 2, true },  { 20, 20, 2, 2, true },
        { -5, -5, 2, 2, false }, { 30, 30, 2, 2, false }, { -4, 0, 3, 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hitTestImageAlpha (picture, c.x, c.y, c.expandX, c.expandY), c.hit) << describe (c);

    // A default-constructed image is null and has no pixels, so even a widened search finds
    // nothing.
    EXPECT_FALSE (hitTestImageAlpha ({}, 0, 0, 2, 2));
}

/** A strip of three frames, 30 along the orientation by 10 across; only the
    middle frame has visible pixels, in its first and last lines across. */
juce::Image middleFrameEdges (Orientation orientation)
{
    const auto horizontal = orientation == Orientation::horizontal;
    juce::Image strip (juce::Image::ARGB, horizontal ? 90 : 10, horizontal ? 10 : 90, true);
    for (int along : { 30, 59 })
        for (int across = 0; across < 10; ++across)
            strip.setPixelAt (horizontal ? along : across, horizontal ? across : along, juce::Colours::white);
    return strip;
}

// Swaps the axes, turning bounds written for a horizontal strip into those for a vertical one.
juce::Rectangle<int> transposed (juce::Rectangle<int> r)
{
    return { r.getY(), r.getX(), r.getHeight(), r.getWidth() };
}

TEST (SpriteFrameHitTest, ThePointIsMappedOntoTheFrameCutOutOfTheStrip)
{
    test::ProjectResourcesFixture fixture;
    const struct
    {
        juce::Rectangle<int> bounds;
        int index;
        HitCase point; ///< x along the strip, y across it
    } cases[] = {
        { { 0, 0, 30, 10 }, 1, { 0, 5, 0, 0, true } },
        { { 0, 0, 30, 10 }, 1, { 29, 5, 0, 0, true } },
        { { 0, 0, 30, 10 }, 1, { 15, 5, 0, 0, false } },
        // The neighbours' pixels are not part of the frame.
        { { 0, 0, 30, 10 }, 0, { 29, 5, 3, 0, false } },
        { { 0, 0, 30, 10 }, 2, { 0, 5, 3, 0, false } },
        { { 0, 0, 30, 10 }, 1, { 3, 5, 3, 0, true } },
        // Twice the frame's size: halved and truncated.
        { { 0, 0, 60, 20 }, 1, { 59, 10, 0, 0, true } },
        { { 0, 0, 60, 20 }, 1, { 58, 10, 0, 0, true } },
        { { 0, 0, 60, 20 }, 1, { 57, 10, 0, 0, false } },
        { { 0, 0, 60, 20 }, 1, { 1, 10, 0, 0, true } },
        { { 0, 0, 60, 20 }, 1, { 2, 10, 0, 0, false } },
    };

    for (const auto orientation : { Orientation::horizontal, Orientation::vertical })
    {
        const auto horizontal = orientation == Orientation::horizontal;
        ComponentImage image (fixture.resources);
        image.image = middleFrameEdges (orientation);
        for (const auto& c : cases)
        {
            const auto& p = c.point;
            // Point, expands and bounds have to be swapped together for the vertical strip, or the
            // case would no longer be the same one. The 3 is the number of frames.
            const auto hit = horizontal ? hitTestSpriteFrame (image, p.x, p.y, p.expandX, p.expandY, c.bounds,
                                                              orientation, 3, c.index)
                                        : hitTestSpriteFrame (image, p.y, p.x, p.expandY, p.expandX,
                                                              transposed (c.bounds), orientation, 3, c.index);
            EXPECT_EQ (hit, p.hit) << (horizontal ? "horizontal " : "vertical ") << "frame " << c.index << " in "
                                   << c.bounds.toString() << " at " << describe (p);
        }
    }
}

// The expands of 10 would find any pixel nearby, so the miss comes from the absent picture and not
// from the chosen point.
TEST (SpriteFrameHitTest, NoImageIsNeverHit)
{
    test::ProjectResourcesFixture fixture;
    const ComponentImage image (fixture.resources);
    EXPECT_FALSE (hitTestSpriteFrame (image, 5, 5, 10, 10, { 0, 0, 30, 10 }, Orientation::horizontal, 3, 0));
}

TEST (PathHitTest, InsideOrWithinTheExpandsOfTheOutline)
{
    juce::Path square;
    square.addRectangle (10.0f, 10.0f, 20.0f, 20.0f);
    // Without expands only the inside counts, with 10 in and 30 out. The ellipse includes its rim:
    // (34, 20) is exactly 4 from the edge at 30 and hits, and (8, 8) is about 2.8 from the corner
    // but (7, 7) about 4.2. With one expand at 0 the point must line up with the nearest outline
    // point on that axis, so (6, 20) with expands 0, 4 misses although it is only 4 away.
    const HitCase cases[] = {
        { 20, 20, 0, 0, true },
        { 10, 10, 0, 0, true },
        { 29, 29, 0, 0, true },
        { 30, 20, 0, 0, false },
        { 5, 20, 0, 0, false },
        // A circle of radius 4 around the nearest point of the outline.
        { 6, 20, 4, 4, true },
        { 5, 20, 4, 4, false },
        { 34, 20, 4, 4, true },
        { 35, 20, 4, 4, false },
        { 20, 6, 4, 4, true },
        { 8, 8, 4, 4, true },
        { 7, 7, 4, 4, false },
        // An ellipse.
        { 7, 20, 4, 1, true },
        { 20, 8, 4, 1, false },
        { 20, 9, 4, 1, true },
        // A segment along y: the nearest point's x, y - 3 up to y + 3 excluded.
        { 20, 7, 0, 3, true },
        { 20, 6, 0, 3, false },
        { 20, 32, 0, 3, true },
        { 20, 33, 0, 3, false },
        { 6, 20, 0, 4, false },
        // And along x.
        { 6, 20, 4, 0, true },
        { 5, 20, 4, 0, false },
        { 20, 6, 4, 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hitTestPath (square, c.x, c.y, c.expandX, c.expandY), c.hit) << describe (c);
}

TEST (PathHitTest, AnOpenPathIsHitNearItsLine)
{
    juce::Path line;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (100.0f, 0.0f);
    // The line encloses no area, so the point 3 below it hits only through the expands and misses
    // once they are 0.
    EXPECT_TRUE (hitTestPath (line, 50, 3, 4, 4));
    EXPECT_FALSE (hitTestPath (line, 50, 5, 4, 4));
    EXPECT_FALSE (hitTestPath (line, 50, 3, 0, 0));
}
} // namespace
