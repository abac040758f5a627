/*
 * Builds a SpriteImage from a property node and checks how it animates, draws, hit-tests and
 * limits its frames. The fixture writes a strip file, and makeSprite joins a fresh node and the
 * file-backed resources in a new sprite that replaces the one before. The tests then change the
 * node or call timerCallback, and read the outcome from the node, the pixels, the timer or the
 * captured log. The node is both input and output, because the sprite writes defaults, clamped
 * values and animation steps back into it. Images arrive asynchronously, so pixels are read only
 * after settleImages.
 */
#include "foundation/identifiers.h"
#include "gui/sprite_image.h"
#include "tests/gui/lua_warnings.h"
#include "tests/gui/sprite_strip_files.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using Properties = std::initializer_list<juce::NamedValueSet::NamedValue>;
using Strings = std::vector<std::string>;

// Sprite images of 10 by 10 over "strip.png", 4 frames stacked top to bottom.
class SpriteImageTest : public ::testing::Test
{
protected:
    SpriteImageTest() { test::writeSpriteStrip (files, "strip.png", 4, 10, 10, Orientation::vertical); }

    // The returned reference is valid until the next call, which destroys the sprite it refers to.
    SpriteImage& makeSprite (Properties properties)
    {
        node = DataTree (ids::SpriteImage, { { ids::objectName, "sprite" }, { ids::width, 10 }, { ids::height, 10 } });
        // Properties given by a test replace the defaults above, such as a width of 12 for 10, and
        // all are in the node before the constructor reads it.
        for (const auto& property : properties)
            node.setProperty (property.name, property.value, nullptr);
        sprite = std::make_unique<SpriteImage> (node, files.resources);
        return *sprite;
    }

    int nodeValue() const { return node.getProperty (ids::value); }

    // Members are destroyed in reverse order, so the sprite goes before the node and the resources
    // it was built with, and the log still captures what its destructor may write.
    test::LuaLogCapture log;
    test::ImageFolderResources files;
    DataTree node;
    std::unique_ptr<SpriteImage> sprite;
};

TEST_F (SpriteImageTest, AnimationStepsLoopingBothWays)
{
    const struct
    {
        const char* name;
        double framesPerSecond;
        int start;
        std::vector<int> steps;
    } cases[] = {
        { "forward", 10.0, 1, { 2, 3, 0, 1 } },
        { "forward from the last frame", 10.0, 3, { 0, 1 } },
        { "backward", -10.0, 2, { 1, 0, 3, 2 } },
        { "backward from the first frame", -10.0, 0, { 3, 2 } },
    };

    for (const auto& c : cases)
    {
        auto& made = makeSprite ({ { ids::numSprites, 4 },
                                   { ids::value, c.start },
                                   { ids::animated, true },
                                   { ids::framesPerSecond, c.framesPerSecond } });
        std::vector<int> seen;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            // Calling the callback directly gives one step per call without waiting for the timer.
            // No image is set here, so stepping must work from numSprites and the sign of the rate
            // alone: from 2 at -10 the values are 1, 0, then 3 by wrapping, then 2.
            made.timerCallback();
            seen.push_back (nodeValue());
        }
        EXPECT_EQ (seen, c.steps) << c.name;
    }
}

TEST_F (SpriteImageTest, TimerRunsAtTheFrameRate)
{
    const struct
    {
        const char* name;
        Properties properties;
        // Milliseconds, 1000 divided by the rate without its sign and rounded: 3 gives 333.3 and
        // so 333, 80 gives 12.5 and so 12, 1000 / 13.5 gives 13.5 and so 14.
        int interval; // 0: stopped
    } cases[] = {
        { "3 frames a second", { { ids::animated, true }, { ids::framesPerSecond, 3 } }, 333 },
        { "backwards at 4", { { ids::animated, true }, { ids::framesPerSecond, -4 } }, 250 },
        { "a half rounds to even, down", { { ids::animated, true }, { ids::framesPerSecond, 80 } }, 12 },
        { "a half rounds to even, up", { { ids::animated, true }, { ids::framesPerSecond, 1000.0 / 13.5 } }, 14 },
        { "by default numSprites a second", { { ids::animated, true }, { ids::numSprites, 8 } }, 125 },
        { "rate 0", { { ids::animated, true }, { ids::framesPerSecond, 0 } }, 0 },
        { "a rate within 0.00001 of 0", { { ids::animated, true }, { ids::framesPerSecond, -0.00001 } }, 0 },
        { "not animated", { { ids::framesPerSecond, 3 } }, 0 },
    };

    for (const auto& c : cases)
    {
        auto& made = makeSprite (c.properties);
        EXPECT_EQ (made.isTimerRunning() ? made.getTimerInterval() : 0, c.interval) << c.name;
    }

    // The same sprite now follows its node: switching animation on picks up the rate already
    // stored, and a new rate changes the interval of the running timer, 1000 / 50 = 20.
    auto& made = makeSprite ({ { ids::framesPerSecond, 3 } });
    node.setProperty (ids::animated, true, nullptr);
    EXPECT_EQ (made.getTimerInterval(), 333);
    node.setProperty (ids::framesPerSecond, 50, nullptr);
    EXPECT_EQ (made.getTimerInterval(), 20);
    node.setProperty (ids::animated, false, nullptr);
    EXPECT_FALSE (made.isTimerRunning());
}

TEST_F (SpriteImageTest, ShowsTheFrameOfItsValueAndIsHitOnItsPixels)
{
    // Only the left 5 pixels of each 10 pixel frame are opaque, and frame 2 is wholly transparent,
    // so a hit at (2, 5) depends on the frame and (7, 5) misses in all four.
    test::writeSpriteStrip (files, "gaps.png", 4, 10, 10, Orientation::horizontal, true, { 2 });
    auto& made = makeSprite ({ { ids::image, "gaps.png" },
                               { ids::numSprites, 4 },
                               { ids::spriteOrientation, "horizontal" },
                               { ids::hitTestMode, "natural" } });
    ASSERT_TRUE (test::settleImages (files));

    const struct
    {
        int value;
        // Read back from the red channel: frame 3 is painted with red 40, and 40 / 10 - 1 = 3. The
        // transparent frame 2 gives -1.
        int shown;
        bool hitLeft;
    } cases[] = { { 0, 0, true }, { 1, 1, true }, { 2, -1, false }, { 3, 3, true } };
    for (const auto& c : cases)
    {
        node.setProperty (ids::value, c.value, nullptr);
        EXPECT_EQ (test::frameShownAt (made, 2, 5), c.shown) << c.value;
        EXPECT_EQ (made.hitTest (2, 5), c.hitLeft) << c.value;
        EXPECT_FALSE (made.hitTest (7, 5)) << c.value << ": the right half is transparent";
    }

    // The last row left the value at 3, a frame that was visible and hit, so what changes now
    // comes from the image property. It must take effect at once, without settling.
    node.setProperty (ids::image, "", nullptr);
    EXPECT_EQ (test::frameShownAt (made, 2, 5), -1);
    EXPECT_FALSE (made.hitTest (2, 5));
}

TEST_F (SpriteImageTest, NodeGetsNumSpritesAndRateAndValueStaysInRange)
{
    makeSprite ({ { ids::numSprites, 3 } });
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::framesPerSecond)), 3.0);
    // A missing value stays missing, unlike the rate. This asks for the property itself because
    // nodeValue returns a plain int, which cannot express absence.
    EXPECT_FALSE (node.hasProperty (ids::value));

    makeSprite ({});
    EXPECT_EQ (static_cast<int> (node.getProperty (ids::numSprites)), 1);
    EXPECT_EQ (static_cast<double> (node.getProperty (ids::framesPerSecond)), 1.0);

    // The warnings are compared as a complete list below, so anything logged for the earlier
    // sprites has to go first.
    log.clear();
    makeSprite ({ { ids::numSprites, 5 }, { ids::value, 9 } });
    EXPECT_EQ (nodeValue(), 4);
    // The second warning names 4, not 9, which shows that the first clamp was stored in the node.
    node.setProperty (ids::numSprites, 3, nullptr);
    EXPECT_EQ (nodeValue(), 2) << "fewer frames clamp the value";
    EXPECT_EQ (test::warningTexts (log),
               (Strings { "'sprite.value': Value must be between 0 and 4, but is 9; clamping to 4.",
                          "'sprite.value': Value must be between 0 and 2, but is 4; clamping to 2." }));
}

// A strip has at most 1024 frames, like the Dial's and the Toggle's; its size
// is taken in 64 bits and a strip larger than an image can be is not requested.
TEST_F (SpriteImageTest, StripsAreLimitedInFramesAndSize)
{
    makeSprite ({ { ids::image, "strip.png" }, { ids::numSprites, 5000 } });
    EXPECT_EQ (static_cast<int> (node.getProperty (ids::numSprites)), 1024);
    EXPECT_TRUE (
        log.contains ("'sprite.numSprites': Value must be between 1 and 1024, but is 5000; clamping to 1024."));
    // Lets the request of this sprite finish, or it would be counted as pending in the first row
    // below.
    ASSERT_TRUE (test::settleImages (files));

    const std::string tooLarge = "needs a sprite strip of";
    const struct
    {
        const char* name;
        int width, height, numSprites;
        const char* orientation;
        bool requested;
    } cases[] = {
        { "small", 12, 12, 4, "vertical", true },
        { "4 GB of pixels", 1000, 1000, 1024, "vertical", false },
        // 4194305 times 1024 wraps a 32-bit int to 1024.
        { "a width that wraps an int", 4194305, 4, 1024, "horizontal", false },
    };
    for (const auto& c : cases)
    {
        log.clear();
        makeSprite ({ { ids::image, "strip.png" },
                      { ids::width, c.width },
                      { ids::height, c.height },
                      { ids::numSprites, c.numSprites },
                      { ids::spriteOrientation, c.orientation } });
        // Has to be read before settleImages, which waits until this count is 0.
        EXPECT_EQ (files.resources.getNumPendingImageRequests(), c.requested ? 1u : 0u) << c.name;
        EXPECT_EQ (log.contains (tooLarge), ! c.requested) << c.name;
        ASSERT_TRUE (test::settleImages (files));
    }
    // The log is cleared for each row, so this is the message of the last one, with the full
    // product 4194305 * 1024 = 4294968320 instead of the wrapped 1024.
    EXPECT_TRUE (log.contains ("SpriteImage 'sprite' needs a sprite strip of 4294968320 by 4 pixels, more than an "
                               "image can hold; it is not loaded."));
}
} // namespace
