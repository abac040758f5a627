#include "tests/support/image_comparison.h"
#include "tests/support/reference_screenshot.h"
#include "tests/support/screenshot_run.h"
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
const tolvin::test::ReferenceScreenshot viewReference { juce::File { TOLVIN_UI_PREVIEW_REFERENCE },
                                                        juce::File { TOLVIN_UI_PREVIEW_FAILURES }, "view",
                                                        "cmake --build build --target ui-preview-reference" };

// Halved, the picture at scale 2 differs from the one at scale 1 along edges (up
// to 71 levels, 61 pixels beyond 32); a layout or drawing at the wrong scale
// moves whole regions.
constexpr int halvedTolerance = 32;
constexpr double allowedHalvedShare = 0.005;
constexpr int viewWidth = 240, viewHeight = 160;

/** The tool started on a script of the fixture. */
class ScreenshotRun : public tolvin::test::ScreenshotRun
{
public:
    ScreenshotRun (const juce::String& script, const juce::File& target, const juce::StringArray& extra = {})
        : tolvin::test::ScreenshotRun (juce::File { TOLVIN_UI_PREVIEW }, fixtureFolder.getChildFile (script), target,
                                       extra)
    {
    }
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

    /** The screenshot of a script that must run cleanly. */
    juce::Image cleanScreenshot (const juce::String& script, const juce::StringArray& extra = {})
    {
        return ScreenshotRun (script, temp / "shot.png", extra).finishCleanly();
    }

    TempFolder temp;
};

TEST_F (UiPreviewScreenshot, MatchesTheReference)
{
    const auto actual = cleanScreenshot ("view.lua");
    ASSERT_TRUE (actual.isValid());
    tolvin::test::expectMatchesReference (actual, viewReference);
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

    const auto first = started.front()->finishCleanly();
    ASSERT_TRUE (first.isValid());
    std::set<std::string> orders { stackingSeen (first) };
    for (int run = 1; run < runs; ++run)
    {
        const auto picture = started[static_cast<size_t> (run)]->finishCleanly();
        ASSERT_TRUE (picture.isValid()) << "run " << run;
        orders.insert (stackingSeen (picture));
        ASSERT_EQ (picture.getBounds(), first.getBounds());
        EXPECT_EQ (compareImages (picture, first, 0).differingPixels, 0) << "run " << run;
    }
    EXPECT_EQ (orders, std::set<std::string> { expected.joinIntoString (" ").toStdString() });
}

/** The share of a region's pixels for which the predicate holds. */
double shareOf (const juce::Image& picture, juce::Rectangle<int> region, bool (*holds) (juce::Colour))
{
    int count = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            count += holds (picture.getPixelAt (x, y)) ? 1 : 0;
    return static_cast<double> (count) / (region.getWidth() * region.getHeight());
}

TEST_F (UiPreviewScreenshot, OfALicenceWindowIsTheWindowInFrontOfTheView)
{
    // The text's glyphs differ between font packages, so only what holds for any
    // font is checked: the window's content size (not the view's 240x160 in red),
    // mostly white with dark text, and the two blank lines of the top in view.
    const auto actual = cleanScreenshot ("licences.lua");
    ASSERT_TRUE (actual.isValid());
    ASSERT_EQ (actual.getBounds(), juce::Rectangle<int> (800, 400));

    const auto white = [] (juce::Colour colour) { return colour.getARGB() == 0xffffffff; };
    const auto dark = [] (juce::Colour colour) { return colour.getBrightness() < 0.4f; };
    const auto red = [] (juce::Colour colour) { return colour.getARGB() == 0xffff0000; };
    EXPECT_GT (shareOf (actual, actual.getBounds(), white), 0.6);
    EXPECT_GT (shareOf (actual, actual.getBounds(), dark), 0.01);
    EXPECT_EQ (shareOf (actual, actual.getBounds(), red), 0.0);
    // Left of the vertical scroll bar.
    EXPECT_EQ (shareOf (actual, { 0, 0, 760, 24 }, white), 1.0);
}
} // namespace
