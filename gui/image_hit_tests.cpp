/*
 * Decides whether a point hits a picture, one frame of a sprite strip, or a vector path, each with
 * optional margins around the point. The sprite test converts the component point to frame
 * coordinates and hands the cut-out frame to the alpha test. The path test works on geometry
 * instead, trying the filled shape first and the distance to the outline second.
 */
#include "gui/image_hit_tests.h"

namespace tolvin
{
namespace
{
    // Nudges the point off the outline so a point on a whole-pixel edge counts as inside.
    constexpr float containmentOffset = 0.01f;
    constexpr float containmentTolerance = 1.0f;
    constexpr float nearestPointTolerance = 0.6f;

    /** The pixels from point - expand to point + expand - 1, or the point alone without an expand. */
    juce::Range<int> tolerancePixels (int point, int expand)
    {
        // The far end of a juce::Range is excluded: point 10 with expand 3 covers pixels 7 to 12.
        // An expand of 0 would make that range empty, so the point's own pixel is given
        // explicitly.
        return expand == 0 ? juce::Range<int> (point, point + 1) : juce::Range<int> (point - expand, point + expand);
    }

    /** Whether value lies in centre - radius … centre + radius, the far end excluded. */
    bool withinHalfOpen (float value, float centre, float radius)
    {
        return value >= centre - radius && value < centre + radius;
    }
} // namespace

bool hitTestImageAlpha (const juce::Image& picture, int x, int y, int expandX, int expandY)
{
    if (! picture.isValid())
        return false;

    const auto columns = tolerancePixels (x, expandX);
    const auto rows = tolerancePixels (y, expandY);
    // Clipping to the picture makes pixels outside it count as misses and keeps the reads below
    // within its bounds.
    const auto area = juce::Rectangle<int> (columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength())
                          .getIntersection (picture.getBounds());
    if (area.isEmpty())
        return false;

    // Only the clipped area is mapped, so the loop's rows and columns count from the area's
    // corner, not the picture's.
    const juce::Image::BitmapData pixels (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    for (int row = 0; row < area.getHeight(); ++row)
        for (int column = 0; column < area.getWidth(); ++column)
            if (pixels.getPixelColour (column, row).getAlpha() != 0)
                return true;
    return false;
}

bool hitTestSpriteFrame (const ComponentImage& image, int x, int y, int expandX, int expandY,
                         juce::Rectangle<int> bounds, Orientation orientation, int numSprites, int index)
{
    if (! image.image.isValid())
        return false;

    const auto frame =
        getSpriteFrameBounds (image.image.getWidth(), image.image.getHeight(), orientation, numSprites, index);
    // The target is the frame moved to the origin because the clipped image has its own
    // coordinates from (0, 0). With bounds of 50 x 50 at the origin and a frame of 100 x 100, the
    // point (20, 10) becomes (40, 20). The margins are passed on unscaled, so they count frame
    // pixels.
    const auto toFrame = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit (bounds.toFloat(), frame.withZeroOrigin().toFloat());
    const auto point = juce::Point<float> (static_cast<float> (x), static_cast<float> (y)).transformedBy (toFrame);
    return hitTestImageAlpha (image.image.getClippedImage (frame), static_cast<int> (point.x),
                              static_cast<int> (point.y), expandX, expandY);
}

bool hitTestPath (const juce::Path& path, int x, int y, int expandX, int expandY)
{
    const juce::Point<float> point (static_cast<float> (x), static_cast<float> (y));
    if (path.contains (point + juce::Point<float> (containmentOffset, containmentOffset), containmentTolerance))
        return true;
    if (expandX == 0 && expandY == 0)
        return false;

    // The nearest point lies on the outline, so this distance only serves points that the fill
    // test above has rejected.
    juce::Point<float> nearest;
    path.getNearestPoint (point, nearest, {}, nearestPointTolerance);
    const auto radiusX = static_cast<float> (expandX);
    const auto radiusY = static_cast<float> (expandY);

    // A zero radius is handled apart because the ellipse formula would divide by it. The other
    // axis then needs an exact match, while a radius of 3 around 10 accepts 7 up to but not
    // including 13.
    if (expandX == 0)
        return point.x == nearest.x && withinHalfOpen (point.y, nearest.y, radiusY);
    if (expandY == 0)
        return point.y == nearest.y && withinHalfOpen (point.x, nearest.x, radiusX);

    // Offsets are measured in radii: with radii 4 and 2, an offset of (2, 1) sums to 0.5 and hits,
    // while (4, 1) sums to 1.25 and misses.
    const auto dx = (point.x - nearest.x) / radiusX;
    const auto dy = (point.y - nearest.y) / radiusY;
    return dx * dx + dy * dy <= 1.0f;
}
} // namespace tolvin
