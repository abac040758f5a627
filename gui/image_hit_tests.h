#pragma once

#include "gui/component_image.h"

namespace tolvin
{
/** Whether the picture has a pixel of non-zero alpha near (x, y), picture
    coordinates: the pixels x - expandX … x + expandX - 1 (just x when
    expandX is 0) by the same along y; pixels outside the picture are
    transparent. No picture is never hit. */
bool hitTestImageAlpha (const juce::Image& picture, int x, int y, int expandX, int expandY);

/** The alpha test on frame index of the image's strip, the point (component
    coordinates) mapped from the bounds onto the frame and truncated to whole
    pixels. Without an image, no hit. */
bool hitTestSpriteFrame (const ComponentImage& image, int x, int y, int expandX, int expandY,
                         juce::Rectangle<int> bounds, Orientation orientation, int numSprites, int index);

/** Whether the point lies inside the path, or within the ellipse of radii
    expandX and expandY around the path's nearest point; with one radius 0
    the ellipse is a half-open segment along the other axis. */
bool hitTestPath (const juce::Path& path, int x, int y, int expandX, int expandY);
} // namespace tolvin
