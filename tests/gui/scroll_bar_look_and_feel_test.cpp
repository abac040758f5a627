/*
 * Checks the thumb that the look-and-feel draws for a scroll bar, either as a flat rounded bar or
 * from sprite sheets. The first tests cover the two choices behind it, the hover colour and the
 * sprite frame, as plain functions. The rest call drawScrollbar through two fixtures and read
 * single pixels of the picture; the sprite fixture builds sheets in which each part of each frame
 * has its own colour, so a pixel tells which piece was drawn and which way round.
 */
#include "gui/scroll_bar_look_and_feel.h"
#include "tests/support/project_resources_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

TEST (ScrollBarLookAndFeel, HoveredThumbIsLightenedUnlessItIsBright)
{
    // Lightening moves each channel a fifth of the way to 255 (0x80 to 0x99, 0x00 to 0x33), and
    // darkening takes a fifth off (0xf0 to 0xc0). Green and red both have a single full channel
    // but go opposite ways, so neither the highest channel nor the average can decide.
    const struct
    {
        const char* name;
        juce::uint32 colour, hovered;
    } cases[] = {
        { "mid-grey is lightened", 0xff808080, 0xff999999 },
        { "near-white is darkened", 0xfff0f0f0, 0xffc0c0c0 },
        { "black is lightened", 0xff000000, 0xff333333 },
        { "pure green is bright enough to darken", 0xff00ff00, 0xff00cc00 },
        { "pure red is not", 0xffff0000, 0xffff3333 },
        { "alpha is kept", 0x40808080, 0x40999999 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getHoveredThumbColour (juce::Colour (c.colour)).getARGB(), c.hovered) << c.name;
}

TEST (ScrollBarLookAndFeel, SpriteFrameFollowsTheBarsState)
{
    // The index adds 1 for enabled to 2 for down or 4 for over. Down wins when both are set:
    // enabled, over and down give 1 + 2 = 3.
    const struct
    {
        bool enabled, over, down;
        int frame;
    } cases[] = {
        { false, false, false, 0 }, { true, false, false, 1 }, { true, false, true, 3 },  { false, false, true, 2 },
        { true, true, false, 5 },   { true, true, true, 3 },   { false, true, false, 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScrollBarLookAndFeel::getSpriteFrameIndex (c.enabled, c.over, c.down), c.frame)
            << c.enabled << c.over << c.down;
}

// Draws bars of 16 across into a picture of 100 by 100, transparent around the thumb.
class ScrollBarDrawing : public ::testing::Test
{
protected:
    // Calls drawScrollbar directly with the thumb's place and the mouse state, so no real
    // scrolling or mouse is involved. The bar has its full length of 100 and lies at the top left.
    juce::Image draw (bool vertical, int thumbStart, int thumbSize, bool over = false, bool down = false)
    {
        juce::Image picture (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (picture);
        const auto width = vertical ? 16 : 100;
        const auto height = vertical ? 100 : 16;
        lookAndFeel.drawScrollbar (g, bar, 0, 0, width, height, vertical, thumbStart, thumbSize, over, down);
        return picture;
    }

    // Declared before lookAndFeel, which is constructed from it and therefore has to be destroyed
    // first.
    test::ProjectResourcesFixture resources;
    ScrollBarLookAndFeel lookAndFeel { resources.resources };
    // Built as vertical, but also used for the horizontal pictures: the direction drawn is the one
    // passed to drawScrollbar.
    juce::ScrollBar bar { true };
};

TEST_F (ScrollBarDrawing, FlatThumbIsARoundedBarInTheThumbColour)
{
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff808080));
    lookAndFeel.cornerRadius = 4.0;
    EXPECT_FALSE (lookAndFeel.areScrollbarButtonsVisible());

    // The thumb covers 20 to 70 along the bar, so 45 is inside it and 15 and 75 lie on either
    // side.
    const auto vertical = draw (true, 20, 50);
    EXPECT_EQ (vertical.getPixelAt (8, 45).getARGB(), 0xff808080u);
    EXPECT_EQ (vertical.getPixelAt (8, 15).getAlpha(), 0) << "before the thumb";
    EXPECT_EQ (vertical.getPixelAt (8, 75).getAlpha(), 0) << "after the thumb";
    EXPECT_EQ (vertical.getPixelAt (0, 20).getAlpha(), 0) << "a rounded corner";

    EXPECT_EQ (draw (true, 20, 50, true).getPixelAt (8, 45).getARGB(), 0xff999999u) << "hovered";

    const auto horizontal = draw (false, 20, 50);
    EXPECT_EQ (horizontal.getPixelAt (45, 8).getARGB(), 0xff808080u);
    EXPECT_EQ (horizontal.getPixelAt (45, 20).getAlpha(), 0) << "below the bar";

    // A corner radius above half the thickness is limited to it: the ends are round.
    lookAndFeel.cornerRadius = 100.0;
    // Half of 16 is 8, so the end curves around (8, 28). Pixel (1, 21) is more than 9 from there
    // and stays empty, while with a radius of 4 the same pixel was painted.
    const auto round = draw (true, 20, 50);
    EXPECT_EQ (round.getPixelAt (8, 45).getARGB(), 0xff808080u);
    EXPECT_EQ (round.getPixelAt (1, 21).getAlpha(), 0);
    EXPECT_NE (vertical.getPixelAt (1, 21).getAlpha(), 0) << "inside a corner of 4";
}

// Cap frames have their upper half in one colour and their lower half in
// another, so that a mirrored cap shows; each frame's colours encode its index.
class ScrollBarSprites : public ScrollBarDrawing
{
protected:
    static constexpr int capLength = 8;

    // Stacks the frames from top to bottom, the caps 8 high and the middles 4. The images are put
    // straight into the look-and-feel, so nothing has to be loaded.
    void SetUp() override
    {
        constexpr int frames = ScrollBarLookAndFeel::numSpriteFrames;
        juce::Image cap (juce::Image::ARGB, 16, capLength * frames, true);
        juce::Image middle (juce::Image::ARGB, 16, 4 * frames, true);
        for (int i = 0; i < frames; ++i)
        {
            cap.clear ({ 0, i * capLength, 16, capLength / 2 }, capStart (i));
            cap.clear ({ 0, i * capLength + capLength / 2, 16, capLength / 2 }, capInner (i));
            middle.clear ({ 0, i * 4, 16, 4 }, middleColour (i));
        }
        lookAndFeel.capImage.image = cap;
        lookAndFeel.middleImage.image = middle;
    }

    // The highest frame used, 5, gives 10 + 5 * 40 = 210, which still fits the byte; a larger step
    // could wrap and make two frames look alike.
    static juce::Colour capStart (int frame) { return juce::Colour (static_cast<juce::uint8> (10 + frame * 40), 0, 0); }
    static juce::Colour capInner (int frame)
    {
        return juce::Colour (static_cast<juce::uint8> (10 + frame * 40), 200, 0);
    }
    // Only blue is used here and only red and green in the caps, so a middle cannot pass for a
    // cap.
    static juce::Colour middleColour (int frame)
    {
        return juce::Colour (0, 0, static_cast<juce::uint8> (10 + frame * 40));
    }
};

TEST_F (ScrollBarSprites, ThumbIsACapAMiddleAndAMirroredCap)
{
    ASSERT_TRUE (lookAndFeel.hasImages());

    // Along the bar, from the thumb's start at 20 to its end at 80, for the enabled frame.
    const struct
    {
        int along;
        juce::Colour colour;
    } expected[] = {
        { 21, capStart (1) }, { 26, capInner (1) }, { 50, middleColour (1) },
        { 73, capInner (1) }, { 78, capStart (1) }, { 85, juce::Colour() },
    };

    const auto vertical = draw (true, 20, 60);
    const auto horizontal = draw (false, 20, 60);
    for (const auto& e : expected)
    {
        EXPECT_EQ (vertical.getPixelAt (8, e.along), e.colour) << "vertical, at " << e.along;
        EXPECT_EQ (horizontal.getPixelAt (e.along, 8), e.colour) << "horizontal, at " << e.along;
    }
}

TEST_F (ScrollBarSprites, FrameFollowsTheMouseAndTheBarsEnablement)
{
    const struct
    {
        const char* name;
        bool enabled, over, down;
        int frame;
    } cases[] = {
        { "enabled", true, false, false, 1 },
        { "hovered", true, true, false, 5 },
        { "pressed", true, true, true, 3 },
        { "disabled", false, false, false, 0 },
    };

    for (const auto& c : cases)
    {
        // Enablement is taken from the bar itself, while over and down arrive as arguments.
        bar.setEnabled (c.enabled);
        const auto picture = draw (true, 20, 60, c.over, c.down);
        EXPECT_EQ (picture.getPixelAt (8, 50), middleColour (c.frame)) << c.name;
        EXPECT_EQ (picture.getPixelAt (8, 21), capStart (c.frame)) << c.name;
    }
}

TEST_F (ScrollBarSprites, SheetsLaidSidewaysGiveTheSameThumb)
{
    // The same frames side by side: each frame is one column of the sheet.
    constexpr int frames = ScrollBarLookAndFeel::numSpriteFrames;
    juce::Image cap (juce::Image::ARGB, 16 * frames, capLength, true);
    juce::Image middle (juce::Image::ARGB, 16 * frames, 4, true);
    for (int i = 0; i < frames; ++i)
    {
        cap.clear ({ i * 16, 0, 16, capLength / 2 }, capStart (i));
        cap.clear ({ i * 16, capLength / 2, 16, capLength / 2 }, capInner (i));
        middle.clear ({ i * 16, 0, 16, 4 }, middleColour (i));
    }
    lookAndFeel.capImage.image = cap;
    lookAndFeel.middleImage.image = middle;
    // Tells the look-and-feel to cut the sheets into columns; the pieces inside a frame are still
    // upright.
    lookAndFeel.imageOrientation = Orientation::horizontal;

    // Hovering selects frame 5, far from the first column, so a wrong cut would show in the
    // colours.
    const auto picture = draw (true, 20, 60, true);
    EXPECT_EQ (picture.getPixelAt (8, 21), capStart (5));
    EXPECT_EQ (picture.getPixelAt (8, 50), middleColour (5));
    EXPECT_EQ (picture.getPixelAt (8, 78), capStart (5));
}

TEST_F (ScrollBarSprites, CapsScaleToTheBarsThickness)
{
    // A bar 32 across doubles the caps: 16 long at each end.
    juce::Image picture (juce::Image::ARGB, 100, 100, true);
    {
        // With caps of 16, the thumb from 10 to 90 has outer halves at 10 to 17 and 82 to 89, an
        // inner half at 18 to 25, and the middle between the caps.
        juce::Graphics g (picture);
        lookAndFeel.drawScrollbar (g, bar, 0, 0, 32, 100, true, 10, 80, false, false);
    }
    EXPECT_EQ (picture.getPixelAt (16, 13), capStart (1));
    EXPECT_EQ (picture.getPixelAt (16, 22), capInner (1));
    EXPECT_EQ (picture.getPixelAt (16, 50), middleColour (1));
    EXPECT_EQ (picture.getPixelAt (16, 86), capStart (1));
}
} // namespace
