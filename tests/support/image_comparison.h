#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin::test
{
/** How a picture differs from the one it should equal. */
struct ImageDifference
{
    /** The pixels where some channel differs by more than the tolerance. */
    int differingPixels = 0;
    /** The share of all pixels that differ, 0..1. */
    double differingShare = 0.0;
    /** The largest difference of any channel of any pixel, 0..255. */
    int largestDifference = 0;
    /** Where to look: the expected picture dimmed, a pixel that differs by more
        than the tolerance in red, one that differs within it in yellow. */
    juce::Image picture;
};

/** Compares two pictures of the same size pixel by pixel, channel by channel
    (alpha, red, green, blue, not premultiplied). */
ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int tolerance);

/** Writes the image as a PNG, replacing the file; false when it cannot be written. */
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace tolvin::test
