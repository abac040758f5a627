#include "tests/support/image_comparison.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// The GUI as the user sees it: screenshots the built tolvin-ui-preview takes of
// the scripts in ui_preview_fixture/, each run a process of its own.
namespace
{
using tolvin::test::compareImages;
using tolvin::test::TempFolder;

// The scripts, with the font file their text fields name beside them.
const juce::File fixtureFolder { TOLVIN_UI_PREVIEW_FIXTURE };
constexpr const char* fixtureFont = "DejaVuSans.ttf";
// Taken again with: cmake --build build --target ui-preview-reference
const juce::File referenceFile { TOLVIN_UI_PREVIEW_REFERENCE };
// Where a failed comparison leaves the screenshot and a picture of the difference.
const juce::File failureFolder { TOLVIN_UI_PREVIEW_FAILURES };

// The view is drawn by JUCE's software renderer from a fixed font file, so on one
// JUCE version the pictures agree exactly; the tolerance absorbs rounding in the
// coverage of anti-aliased edges (another FreeType, compiler or processor), a few
// levels wherever it shows. A pixel differs beyond 8 of 255 in a channel, well
// below the colour steps of the view; at most 1 in 10000 pixels (3 of 240x160)
// may differ, for a stray edge pixel. A grid line a pixel off changes some 90
// pixels, one glyph for another (i for l) 4.
constexpr int channelTolerance = 8;
constexpr double allowedDifferingShare = 0.0001;
// Halved, the picture at scale 2 differs from the one at scale 1 along edges (up
// to 71 levels, 61 pixels beyond 32); a layout or drawing at the wrong scale
// moves whole regions.
constexpr int halvedTolerance = 32;
constexpr double allowedHalvedShare = 0.005;
constexpr int viewWidth = 240, viewHeight = 160;

struct Screenshot
{
    int exitCode = -1;
    // Standard output and error together.
    juce::String output;
    juce::Image picture;
};

/** The tool started on a script of the fixture, writing its screenshot to a file. */
class ScreenshotRun
{
public:
    ScreenshotRun (const juce::String& script, const juce::File& targetFile, const juce::StringArray& extra = {})
        : target (targetFile)
    {
        juce::StringArray arguments { TOLVIN_UI_PREVIEW, fixtureFolder.getChildFile (script).getFullPathName(),
                                      "--screenshot", target.getFullPathName() };
        arguments.addArray (extra);
        if (! tool.start (arguments))
            failure = "cannot start " + arguments.joinIntoString (" ");
    }

    /** Waits for the tool to end. */
    Screenshot finish()
    {
        if (failure.isNotEmpty())
            return { -1, failure, {} };
        Screenshot shot;
        shot.output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (-1);
        shot.exitCode = static_cast<int> (tool.getExitCode());
        shot.picture = juce::ImageFileFormat::loadFrom (target);
        return shot;
    }

private:
    juce::File target;
    juce::ChildProcess tool;
    juce::String failure;
};

class UiPreviewScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (fixtureFolder.getChildFile (fixtureFont).existsAsFile())
            << "No " << fixtureFont << " in " << fixtureFolder.getFullPathName()
            << ": install fonts-dejavu-core and configure again";
    }

    /** The picture of a run that must end cleanly: exit status 0, nothing said, a picture written. */
    static juce::Image cleanPicture (ScreenshotRun& run)
    {
        const auto shot = run.finish();
        EXPECT_EQ (shot.exitCode, 0) << shot.output;
        EXPECT_EQ (shot.output, "") << "a missing font or image is only logged";
        EXPECT_TRUE (shot.picture.isValid());
        return shot.picture;
    }

    /** The screenshot of a script that must run cleanly. */
    juce::Image cleanScreenshot (const juce::String& script, const juce::StringArray& extra = {})
    {
        ScreenshotRun run (script, temp / "shot.png", extra);
        return cleanPicture (run);
    }

    TempFolder temp;
};

TEST_F (UiPreviewScreenshot, MatchesTheReference)
{
    const auto actualFile = failureFolder.getChildFile ("view.actual.png");
    const auto differenceFile = failureFolder.getChildFile ("view.difference.png");
    actualFile.deleteFile();
    differenceFile.deleteFile();

    const auto actual = cleanScreenshot ("view.lua");
    ASSERT_TRUE (actual.isValid());
    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);
    ASSERT_TRUE (reference.isValid()) << "No reference " << referenceFile.getFullPathName()
                                      << "; take it with: cmake --build build --target ui-preview-reference";

    const auto keep = [&] (const juce::Image& picture, const juce::File& file)
    { EXPECT_TRUE (tolvin::test::writePng (picture, file)) << file.getFullPathName(); };
    if (actual.getBounds() != reference.getBounds())
    {
        keep (actual, actualFile);
        FAIL() << "The screenshot is " << actual.getWidth() << "x" << actual.getHeight() << ", the reference "
               << reference.getWidth() << "x" << reference.getHeight() << "; see " << actualFile.getFullPathName();
    }
    const auto difference = compareImages (actual, reference, channelTolerance);
    if (difference.differingShare > allowedDifferingShare)
    {
        keep (actual, actualFile);
        keep (difference.picture, differenceFile);
        ADD_FAILURE() << difference.differingPixels << " pixels (" << 100.0 * difference.differingShare
                      << "%) differ by more than " << channelTolerance << ", the largest by "
                      << difference.largestDifference << "; see " << actualFile.getFullPathName() << " and "
                      << differenceFile.getFullPathName() << " (differences in red)";
    }
}

TEST_F (UiPreviewScreenshot, AtScaleTwoHasTwiceThePixelsOfTheSamePicture)
{
    const auto actual = cleanScreenshot ("view.lua", { "--scale", "2" });
    ASSERT_TRUE (actual.isValid());
    ASSERT_EQ (actual.getWidth(), 2 * viewWidth);
    ASSERT_EQ (actual.getHeight(), 2 * viewHeight);

    // Each 2x2 block of device pixels averages to what one pixel shows at scale 1,
    // except along edges, which the finer raster places more exactly.
    const auto atOne = cleanScreenshot ("view.lua");
    ASSERT_TRUE (atOne.isValid());
    const auto halved = actual.rescaled (viewWidth, viewHeight, juce::Graphics::highResamplingQuality);
    EXPECT_LE (compareImages (halved, atOne, halvedTolerance).differingShare, allowedHalvedShare);
}

// From back to front the children of stacking.lua are 1, 2, a, b, c, each in its own
// colour; probed left to right across the row, once in each child's own part and
// once in each overlap, they show as below.
struct Probe
{
    int x;
    const char* child;
};
constexpr Probe stackingProbes[] = { { 15, "1" }, { 35, "2" },  { 50, "2" },  { 65, "a" }, { 80, "a" },
                                     { 95, "b" }, { 110, "b" }, { 125, "c" }, { 145, "c" } };
constexpr int stackingProbeY = 30;

juce::String childShownAt (const juce::Image& picture, int x)
{
    const auto colour = picture.getPixelAt (x, stackingProbeY).getARGB();
    switch (colour)
    {
        case 0xffff0000: return "1";
        case 0xff00ff00: return "2";
        case 0xffffff00: return "a";
        case 0xff00ffff: return "b";
        case 0xff0000ff: return "c";
        default: return juce::String::toHexString (static_cast<juce::int64> (colour));
    }
}

/** The children shown at the probes, left to right. */
std::string stackingSeen (const juce::Image& picture)
{
    juce::StringArray seen;
    for (const auto& probe : stackingProbes)
        seen.add (childShownAt (picture, probe.x));
    return seen.joinIntoString (" ").toStdString();
}

TEST_F (UiPreviewScreenshot, ChildrenOfOneZIndexStackAlikeInEveryProcess)
{
    // Lua walks a table in an order of the process (its string hashes are seeded
    // afresh), so each run is a process of its own; they run side by side.
    constexpr int runs = 20;
    juce::StringArray expected;
    for (const auto& probe : stackingProbes)
        expected.add (probe.child);

    std::vector<std::unique_ptr<ScreenshotRun>> started;
    for (int run = 0; run < runs; ++run)
        started.push_back (
            std::make_unique<ScreenshotRun> ("stacking.lua", temp / ("shot" + juce::String (run) + ".png")));

    const auto first = cleanPicture (*started.front());
    ASSERT_TRUE (first.isValid());
    std::set<std::string> orders { stackingSeen (first) };
    for (int run = 1; run < runs; ++run)
    {
        const auto picture = cleanPicture (*started[static_cast<size_t> (run)]);
        ASSERT_TRUE (picture.isValid()) << "run " << run;
        orders.insert (stackingSeen (picture));
        ASSERT_EQ (picture.getBounds(), first.getBounds());
        EXPECT_EQ (compareImages (picture, first, 0).differingPixels, 0) << "run " << run;
    }
    EXPECT_EQ (orders, std::set<std::string> { expected.joinIntoString (" ").toStdString() });
}
} // namespace
