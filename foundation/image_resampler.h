#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin
{
/** Resizes an image to exactly width by height (the aspect ratio is not kept) with a separable
    Lanczos-3 filter, widened by the reduction factor when shrinking so that it averages like an area
    filter, with the edge pixels repeated past the borders. Shrinking an axis by 4 or more first
    averages boxes of a whole number of pixels along it, leaving a factor of at least 2 to the filter.

    Works on the 8-bit channels of single-channel, RGB and ARGB images as they are stored: ARGB is
    premultiplied and is filtered so, no colour channel of a result pixel ending above its alpha.
    Returns a new image of the source's pixel format; a null source, an unknown pixel format or a
    width or height below 1 gives a null image, the source's own size a copy of its pixels. Safe to
    call on any thread for images no other thread writes. */
juce::Image resampleImage (const juce::Image& source, int width, int height);
} // namespace tolvin
