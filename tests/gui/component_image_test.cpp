/*
 * Follows a component's image from its scaled size to the loaded pixels: the size and corrections
 * derived from the transforms, the frames and warnings of sprite strips, and the requests that
 * fill a ComponentImage. Loads can finish after the call returns, so the tests count callbacks and
 * pump messages until the count is reached or everything has settled. A result is taken only if
 * its component and record still exist and no newer request was made for that record.
 */
#include "gui/component_image.h"
#include "tests/gui/image_folder_resources.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/headless_window.h"
#include "tests/support/message_thread.h"
#include "tests/support/project_resources_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tolvin;
using testing::ElementsAre;

constexpr auto logo = "Images/Logo.png";

/** A component of the size inside a parent, each scaled by its own transform. */
struct ScaledComponent
{
    // Neither component is in a window, so the two transforms alone decide the scale.
    ScaledComponent (int width, int height, float ownScale = 1.0f, float parentScale = 1.0f)
    {
        parent.setBounds (0, 0, 400, 400);
        parent.setTransform (juce::AffineTransform::scale (parentScale));
        component.setBounds (0, 0, width, height);
        component.setTransform (juce::AffineTransform::scale (ownScale));
        parent.addAndMakeVisible (component);
    }

    // Declared before its child, so the child is destroyed first and takes itself out of the
    // parent.
    juce::Component parent;
    juce::Component component;
};

TEST (ComponentImagePixelSize, ScaledSizeRoundedUpAndItsCorrection)
{
    test::ProjectResourcesFixture fixture;
    // The correction is the whole pixel size divided by the exact one. A width of 3 at 110% is 3.3
    // pixels, which becomes 4 with a correction of 4 / 3.3, while a height of 7 becomes 8 with 8 /
    // 7.7. If either side is empty, both corrections stay as they were.
    const struct
    {
        const char* name;
        int width, height;
        float ownScale, parentScale;
        PixelSize expected;
        float correctionX, correctionY;
    } cases[] = {
        { "unscaled", 30, 20, 1.0f, 1.0f, { 30, 20 }, 1.0f, 1.0f },
        { "125% rounds 37.5 up", 30, 30, 1.25f, 1.0f, { 38, 38 }, 38.0f / 37.5f, 38.0f / 37.5f },
        { "the parent's transform counts", 30, 30, 1.0f, 1.25f, { 38, 38 }, 38.0f / 37.5f, 38.0f / 37.5f },
        { "transforms multiply", 10, 10, 0.5f, 2.0f, { 10, 10 }, 1.0f, 1.0f },
        { "each side on its own", 3, 7, 1.1f, 1.0f, { 4, 8 }, 4.0f / 3.3f, 8.0f / 7.7f },
        { "no width keeps the corrections", 0, 30, 1.25f, 1.0f, { 0, 38 }, 2.0f, 2.0f },
        { "no height keeps the corrections", 30, 0, 1.0f, 1.0f, { 30, 0 }, 2.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        const ScaledComponent scaled (c.width, c.height, c.ownScale, c.parentScale);
        // Without a window there is no display scale to ignore, so both settings share one
        // expected result.
        for (const bool ignoreDisplayScale : { false, true })
        {
            ComponentImage image (fixture.resources);
            // No case computes 2, so finding it afterwards proves that the corrections were left
            // alone, and finding 1 proves that they were written.
            image.correctionX = image.correctionY = 2.0f;
            EXPECT_EQ (computeImagePixelSize (image, scaled.component, ignoreDisplayScale), c.expected) << c.name;
            EXPECT_FLOAT_EQ (image.correctionX, c.correctionX) << c.name;
            EXPECT_FLOAT_EQ (image.correctionY, c.correctionY) << c.name;
        }
    }
}

TEST (ComponentImagePixelSize, InAWindowTheDisplayScaleJoinsTheTransforms)
{
    test::ProjectResourcesFixture fixture;
    test::HeadlessWindow window;
    juce::Component component;
    component.setBounds (0, 0, 30, 30);
    component.setTransform (juce::AffineTransform::scale (1.25f));
    window.addAndMakeVisible (component);

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    ASSERT_NE (display, nullptr);
    // The display scale depends on the machine, so the expected size is derived from it: 38 at a
    // scale of 1, 75 at a scale of 2.
    const auto side = static_cast<int> (std::ceil (30 * 1.25 * display->scale));

    ComponentImage image (fixture.resources);
    EXPECT_EQ (computeImagePixelSize (image, component, false), (PixelSize { side, side }));
    EXPECT_EQ (computeImagePixelSize (image, component, true), (PixelSize { 38, 38 }));
}

TEST (SpriteFrames, FrameRectanglesOfHorizontalAndVerticalStrips)
{
    // Frame sizes are whole pixels: 100 divided by 3 gives 33, so frame 2 starts at 66 and the
    // last pixel belongs to no frame. A count of 0 is treated as a single frame, and an index
    // below 0 or from the count upwards gives an empty rectangle.
    const struct
    {
        int width, height;
        Orientation orientation;
        int numSprites, index;
        juce::Rectangle<int> expected;
    } cases[] = {
        { 90, 20, Orientation::horizontal, 3, 0, { 0, 0, 30, 20 } },
        { 90, 20, Orientation::horizontal, 3, 2, { 60, 0, 30, 20 } },
        { 100, 20, Orientation::horizontal, 3, 1, { 33, 0, 33, 20 } },
        { 100, 20, Orientation::horizontal, 3, 2, { 66, 0, 33, 20 } },
        { 20, 90, Orientation::vertical, 3, 1, { 0, 30, 20, 30 } },
        { 20, 100, Orientation::vertical, 3, 2, { 0, 66, 20, 33 } },
        { 20, 100, Orientation::vertical, 1, 0, { 0, 0, 20, 100 } },
        { 20, 100, Orientation::vertical, 0, 0, { 0, 0, 20, 100 } },
        { 90, 20, Orientation::horizontal, 3, 3, {} },
        { 20, 90, Orientation::vertical, 3, -1, {} },
        // 10000 times the height wraps an int to 2704, inside the strip.
        { 20, 429497, Orientation::vertical, 1, 10000, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getSpriteFrameBounds (c.width, c.height, c.orientation, c.numSprites, c.index), c.expected)
            << c.width << "x" << c.height << " frame " << c.index << " of " << c.numSprites;
}

// The name in quotes is the component ID, so a test has to set that to "knob" before it compares
// this text.
std::string artifactsWarning (const std::string& side, int size)
{
    return "SpriteImage 'knob' may have sprite artifacts when scaled.\nhint: To avoid artifacts at unusual scaling "
           "factors (e.g. 125% or 175%) make sure the object's "
           + side + " is divisible by 4. Currently: " + std::to_string (size) + ".";
}

TEST (SpriteFrames, ArtifactsWarningForSidesThatAreNoMultipleOfFour)
{
    // Only the side along the strip counts: a width of 30 passes in a vertical strip if the height
    // is 32. A component with an empty side gives no warning, even when its other side is 30.
    const struct
    {
        int width, height;
        Orientation orientation;
        std::vector<std::string> log;
    } cases[] = {
        { 30, 10, Orientation::horizontal, { artifactsWarning ("width", 30) } },
        { 32, 10, Orientation::horizontal, {} },
        { 32, 30, Orientation::vertical, { artifactsWarning ("height", 30) } },
        { 30, 32, Orientation::vertical, {} },
        { 0, 10, Orientation::horizontal, {} },
        { 30, 0, Orientation::horizontal, {} },
    };

    for (const auto& c : cases)
    {
        juce::Component component;
        component.setComponentID ("knob");
        component.setSize (c.width, c.height);
        test::LuaLogCapture log;
        warnSpriteArtifacts (component, "SpriteImage", c.orientation);
        EXPECT_EQ (test::warningTexts (log), c.log) << c.width << "x" << c.height;
    }
}

struct ComponentImageLoads : testing::Test
{
    ComponentImageLoads()
    {
        // The file is 40 by 20 while the component is square, so a square result shows that the
        // picture is scaled to the component without keeping its proportions.
        files.addPng (logo, 40, 20);
        component.setComponentID ("knob");
        component.setSize (30, 30);
    }

    /** Counts the arrivals of the request. */
    ImageLoadedCallback counting()
    {
        return [this] { ++arrivals; };
    }

    bool waitForArrivals (int count)
    {
        // Waiting for at least this many lets a surplus callback end the wait as well. Tests that
        // rule out extra arrivals compare the counter after settle.
        return test::pumpMessagesUntil ([&] { return arrivals >= count; });
    }

    /** Lets every load finish and its delivery run. */
    void settle()
    {
        // An empty request count need not mean that the callbacks have run, so pumping goes on for
        // a while. Tests that expect no arrival depend on this.
        test::pumpMessagesUntil ([&] { return files.resources.getNumPendingImageRequests() == 0; });
        test::pumpMessagesFor (std::chrono::milliseconds (100));
    }

    test::ImageFolderResources files;
    juce::Component component;
    // Needs files to be constructed first, and is destroyed before it for the same reason.
    ComponentImage image { files.resources };
    int arrivals = 0;
};

TEST_F (ComponentImageLoads, ArrivesAtThePixelSizeOfTheScaledComponent)
{
    component.setTransform (juce::AffineTransform::scale (1.25f));
    loadComponentImage (image, component, logo, false, counting());
    // The call returns without an image; the pixels come in while messages are pumped.
    EXPECT_FALSE (image.image.isValid());

    ASSERT_TRUE (waitForArrivals (1));
    EXPECT_EQ (image.image.getWidth(), 38);
    EXPECT_EQ (image.image.getHeight(), 38);
    EXPECT_EQ (image.width, 38);
    EXPECT_EQ (image.height, 38);
    EXPECT_FLOAT_EQ (image.correctionX, 38.0f / 37.5f);
}

TEST_F (ComponentImageLoads, SpriteStripsHoldTheirFramesAlongTheOrientation)
{
    component.setSize (32, 12);
    // Only the side along the strip is multiplied by the number of frames: 3 frames of 32 by 12
    // make 96 by 12 side by side and 32 by 36 stacked.
    const struct
    {
        Orientation orientation;
        int numSprites;
        PixelSize expected;
    } cases[] = {
        { Orientation::horizontal, 3, { 96, 12 } },
        { Orientation::vertical, 3, { 32, 36 } },
        { Orientation::horizontal, 1, { 32, 12 } },
    };

    for (const auto& c : cases)
    {
        // The counter runs on through the cases, so each waits for one arrival more than it
        // started with.
        const auto before = arrivals;
        loadSpriteStrip (image, component, logo, false, "SpriteImage", c.orientation, c.numSprites, false, counting());
        ASSERT_TRUE (waitForArrivals (before + 1));
        EXPECT_EQ ((PixelSize { image.image.getWidth(), image.image.getHeight() }), c.expected) << c.numSprites;
        EXPECT_EQ ((PixelSize { image.width, image.height }), c.expected) << c.numSprites;
    }
}

TEST_F (ComponentImageLoads, SpriteStripsWarnOnlyWithAPathAndSeveralFrames)
{
    // The component is 30 wide, which would justify a warning in each case, so the path and the
    // number of frames decide.
    const struct
    {
        const char* path;
        int numSprites;
        bool warns;
    } cases[] = {
        { logo, 2, true },
        { logo, 1, false },
        { "", 3, false },
    };

    for (const auto& c : cases)
    {
        test::LuaLogCapture log;
        loadSpriteStrip (image, component, c.path, false, "SpriteImage", Orientation::horizontal, c.numSprites, true,
                         {});
        // Checked without pumping: the warning is due during the call, not when the image arrives.
        EXPECT_EQ (test::warningTexts (log),
                   c.warns ? std::vector<std::string> { artifactsWarning ("width", 30) } : std::vector<std::string> {})
            << c.path << " " << c.numSprites;
    }
    // The loads started above may still be running, and they should end while the fixture is
    // alive.
    settle();
}

TEST_F (ComponentImageLoads, OnlyIfSizeChangedKeepsAnImageOfThatSize)
{
    loadComponentImage (image, component, logo, false, counting());
    ASSERT_TRUE (waitForArrivals (1));

    // The component is still 30 by 30, so this request must load nothing. As no arrival is
    // expected, the test settles instead of waiting for one.
    loadComponentImage (image, component, logo, true, counting());
    settle();
    EXPECT_EQ (arrivals, 1);

    loadComponentImage (image, component, logo, false, counting());
    ASSERT_TRUE (waitForArrivals (2));

    // A changed size makes the conditional request load again.
    component.setSize (20, 20);
    loadComponentImage (image, component, logo, true, counting());
    ASSERT_TRUE (waitForArrivals (3));
    EXPECT_EQ (image.image.getWidth(), 20);
}

TEST_F (ComponentImageLoads, ClearingThePathReleasesTheImageAndTheNextRequestLoadsAgain)
{
    loadComponentImage (image, component, logo, true, counting());
    ASSERT_TRUE (waitForArrivals (1));

    loadComponentImage (image, component, "", true, counting());
    EXPECT_FALSE (image.image.isValid());
    // The size has to be forgotten together with the image. If 30 were still recorded, the next
    // request, which loads only on a changed size, would find nothing to do.
    EXPECT_EQ (image.width, ComponentImage::noSize);
    EXPECT_EQ (image.height, ComponentImage::noSize);

    loadComponentImage (image, component, logo, true, counting());
    ASSERT_TRUE (waitForArrivals (2));
    EXPECT_EQ (image.image.getWidth(), 30);
    EXPECT_EQ (image.width, 30);
}

TEST_F (ComponentImageLoads, OnlyTheLatestRequestIsTaken)
{
    loadComponentImage (image, component, logo, false, counting());
    // A request with an empty path loads nothing itself but still replaces the one before it,
    // whose result must not appear later.
    loadComponentImage (image, component, "", false, counting());
    settle();
    EXPECT_FALSE (image.image.isValid());
    EXPECT_EQ (image.width, ComponentImage::noSize);

    // Sizes not loaded before, so that neither comes from the cache at once.
    component.setSize (24, 24);
    loadComponentImage (image, component, logo, false, counting());
    component.setSize (20, 20);
    loadComponentImage (image, component, logo, false, counting());
    settle();
    // Counted from the start of the test: neither the load withdrawn by the empty path nor the one
    // for 24 pixels has called back, only the last.
    EXPECT_EQ (arrivals, 1);
    EXPECT_EQ (image.image.getWidth(), 20);
    EXPECT_EQ (image.width, 20);
}

TEST_F (ComponentImageLoads, ASizeBelowOnePixelReleasesTheImage)
{
    loadComponentImage (image, component, logo, false, counting());
    ASSERT_TRUE (waitForArrivals (1));

    for (const auto size : { PixelSize { 0, 30 }, PixelSize { 30, 0 } })
    {
        // Puts an image in place for each size anew. Otherwise the second round would find the
        // record already emptied by the first and prove nothing.
        image.image = juce::Image (juce::Image::ARGB, 4, 4, true);
        image.width = image.height = 4;
        requestComponentImage (image, component, logo, size.width, size.height, false, counting());
        EXPECT_FALSE (image.image.isValid());
        EXPECT_EQ (image.width, ComponentImage::noSize);
        EXPECT_EQ (image.height, ComponentImage::noSize);
    }
    settle();
    // The one arrival is the load at the start, so releasing an image this way does not call back.
    EXPECT_EQ (arrivals, 1);
}

TEST_F (ComponentImageLoads, AResourceThatCannotBeDeliveredLeavesNoImage)
{
    loadComponentImage (image, component, logo, false, counting());
    ASSERT_TRUE (waitForArrivals (1));

    loadComponentImage (image, component, "Images/Missing.png", false, counting());
    // A failed load calls back too, so the caller learns that the earlier image is gone.
    ASSERT_TRUE (waitForArrivals (2));
    EXPECT_FALSE (image.image.isValid());
    EXPECT_EQ (image.width, ComponentImage::noSize);
    EXPECT_EQ (image.height, ComponentImage::noSize);
}

TEST_F (ComponentImageLoads, ARequestCompletingAfterItsComponentIsGoneIsDropped)
{
    // A component of its own, because the fixture's lives until the test ends and could not be
    // destroyed while the load is under way.
    auto owner = std::make_unique<juce::Component>();
    owner->setSize (30, 30);
    loadComponentImage (image, *owner, logo, false, counting());
    owner.reset();

    settle();
    EXPECT_EQ (arrivals, 0);
    EXPECT_FALSE (image.image.isValid());
    EXPECT_EQ (image.width, ComponentImage::noSize);
}

TEST_F (ComponentImageLoads, ARequestCompletingAfterItsRecordIsGoneIsDropped)
{
    // The optional allows the record to be destroyed at a chosen moment, and std::in_place builds
    // it there without a copy or move. A delivery that still used the record would write into a
    // destroyed object.
    std::optional<ComponentImage> record (std::in_place, files.resources);
    loadComponentImage (*record, component, logo, false, counting());
    record.reset();

    settle();
    EXPECT_EQ (arrivals, 0);
}
} // namespace
