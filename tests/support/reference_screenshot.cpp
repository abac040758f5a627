#include "tests/support/reference_screenshot.h"

#include "tests/support/image_comparison.h"

#include <gtest/gtest.h>

namespace tolvin::test
{
namespace
{
    // The views are drawn by JUCE's software renderer from fixed font files, so on
    // one JUCE version the pictures agree exactly; the tolerance absorbs rounding in
    // the coverage of anti-aliased edges (another FreeType, compiler or processor), a
    // few levels wherever it shows. A pixel differs beyond 8 of 255 in a channel,
    // well below the colour steps of a view; at most 1 in 10000 pixels may differ,
    // for a stray edge pixel. A grid line a pixel off changes some 90 pixels, one
    // glyph for another (i for l) 4.
    constexpr int channelTolerance = 8;
    constexpr double allowedDifferingShare = 0.0001;
} // namespace

void expectMatchesReference (const juce::Image& actual, const ReferenceScreenshot& expected)
{
    const auto actualFile = expected.failureFolder.getChildFile (expected.name + ".actual.png");
    const auto differenceFile = expected.failureFolder.getChildFile (expected.name + ".difference.png");
    actualFile.deleteFile();
    differenceFile.deleteFile();

    const auto reference = juce::ImageFileFormat::loadFrom (expected.reference);
    if (! reference.isValid())
    {
        ADD_FAILURE() << "No reference " << expected.reference.getFullPathName()
                      << "; take it with: " << expected.retakeCommand;
        return;
    }

    const auto keep = [] (const juce::Image& picture, const juce::File& file)
    { EXPECT_TRUE (writePng (picture, file)) << file.getFullPathName(); };
    if (actual.getBounds() != reference.getBounds())
    {
        keep (actual, actualFile);
        ADD_FAILURE() << "The screenshot is " << actual.getWidth() << "x" << actual.getHeight() << ", the reference "
                      << reference.getWidth() << "x" << reference.getHeight() << "; see "
                      << actualFile.getFullPathName()
                      << "; after a deliberate change of the look: " << expected.retakeCommand;
        return;
    }
    const auto difference = compareImages (actual, reference, channelTolerance);
    if (difference.differingShare > allowedDifferingShare)
    {
        keep (actual, actualFile);
        keep (difference.picture, differenceFile);
        ADD_FAILURE() << difference.differingPixels << " pixels (" << 100.0 * difference.differingShare
                      << "%) differ by more than " << channelTolerance << ", the largest by "
                      << difference.largestDifference << "; see " << actualFile.getFullPathName() << " and "
                      << differenceFile.getFullPathName()
                      << " (differences in red); after a deliberate change of the look: " << expected.retakeCommand;
    }
}
} // namespace tolvin::test
