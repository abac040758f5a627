/*
 * Compares a rendered picture with the expected one and saves pictures as PNG files. compareImages
 * reduces each pair of pixels to a single number, the largest channel difference, which drives the
 * counts, the maximum and the colour in the difference picture.
 */
#include "tests/support/image_comparison.h"

#include <algorithm>
#include <cstdlib>

namespace tolvin::test
{
namespace
{
    int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        // The channels are 8-bit values promoted to int, so the subtraction can go negative
        // without wrapping. Differences of 3, 0, 10 and 4 give 10, not their sum.
        return std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                           std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
    }
} // namespace

ImageDifference compareImages (const juce::Image& actual, const juce::Image& expected, int tolerance)
{
    jassert (actual.getBounds() == expected.getBounds());
    ImageDifference difference;
    difference.picture = juce::Image (juce::Image::RGB, expected.getWidth(), expected.getHeight(), true);
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto wanted = expected.getPixelAt (x, y);
            const auto amount = largestChannelDifference (actual.getPixelAt (x, y), wanted);
            difference.largestDifference = std::max (difference.largestDifference, amount);
            if (amount > tolerance)
                ++difference.differingPixels;
            // With a tolerance of 2, an amount of 3 is red, 1 or 2 is yellow, and 0 shows the
            // dimmed expected pixel, made opaque.
            const auto shown = amount > tolerance ? juce::Colours::red
                               : amount > 0       ? juce::Colours::yellow
                                                  : wanted.withMultipliedBrightness (0.3f).withAlpha (1.0f);
            difference.picture.setPixelAt (x, y, shown);
        }
    const auto pixels = expected.getWidth() * expected.getHeight();
    // An empty picture has no pixels to divide by and gets a share of 0.
    difference.differingShare = pixels > 0 ? static_cast<double> (difference.differingPixels) / pixels : 0.0;
    return difference;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so old content would stay in front of the new
    // PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace tolvin::test
