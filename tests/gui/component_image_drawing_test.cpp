/*
 * Draws known pictures into transparent canvases and reads the pixels back to tell a one-to-one
 * copy from a stretched drawing. A test sets the context scale and the correction factors and
 * renders a checkerboard. An exact match at the expected origin with nothing around it then means
 * a copy, while greys mean resampling. Sprite strips use one plain colour for each frame, so the
 * colour on the canvas tells which frame was drawn.
 */
#include "gui/component_image.h"
#include "tests/support/project_resources_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

// Must exceed the largest area drawn, which is 206 by 208 pixels: 200 pixels from the origin (6,
// 8). Drawing beyond the canvas would go unnoticed by isClearOutside.
constexpr int canvasSide = 260;

/** Opaque black and white pixels in turn: any filtering leaves greys. */
juce::Image checkerboard (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::black : juce::Colours::white);
    return image;
}

/** The picture drawn by drawComponentImage into a transparent canvas whose context is scaled. */
juce::Image render (const ComponentImage& image, const juce::Image& picture, juce::Rectangle<int> destination,
                    float contextScale)
{
    // The last argument clears the canvas. Without it the pixels would start undefined and say
    // nothing about what was drawn.
    juce::Image canvas (juce::Image::ARGB, canvasSide, canvasSide, true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (contextScale));
    drawComponentImage (image, g, picture, destination);
    // The context ends with this function, before the caller reads any pixel, and the returned
    // image shares the pixel data it drew into.
    return canvas;
}

/** Whether every pixel of the picture sits unchanged in the canvas at the origin. */
bool holdsPictureAt (const juce::Image& canvas, const juce::Image& picture, juce::Point<int> origin)
{
    // Compares without tolerance. On a checkerboard a shift by a single pixel swaps black and
    // white, so it fails just as blending does.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (canvas.getPixelAt (origin.x + x, origin.y + y) != picture.getPixelAt (x, y))
                return false;
    return true;
}

/** Whether nothing is drawn outside the area. */
bool isClearOutside (const juce::Image& canvas, juce::Rectangle<int> area)
{
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (! area.contains (x, y) && canvas.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** Whether some pixel in the area is neither black nor white, as filtering makes it. */
bool hasFilteredPixels (const juce::Image& canvas, juce::Rectangle<int> area)
{
    // A transparent pixel is neither black nor white and counts as filtered too, so the result
    // only means something for an area that is fully covered.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = canvas.getPixelAt (x, y); c != juce::Colours::black && c != juce::Colours::white)
                return true;
    return false;
}

TEST (ComponentImageDrawing, At125PercentTheRoundedUpImageMeetsTheDevicePixels)
{
    test::ProjectResourcesFixture fixture;
    juce::Component component;
    component.setSize (30, 30);
    component.setTransform (juce::AffineTransform::scale (1.25f));
    ComponentImage image (fixture.resources);
    // 30 times 1.25 is 37.5, rounded up to 38. The call also stores the corrections of 38 / 37.5
    // in the image, so it has to come before the drawing, which would otherwise squeeze 38 pixels
    // into 37.5.
    ASSERT_EQ (computeImagePixelSize (image, component, true), (PixelSize { 38, 38 }));

    const auto picture = checkerboard (38, 38);
    const auto canvas = render (image, picture, component.getLocalBounds(), 1.25f);
    EXPECT_TRUE (holdsPictureAt (canvas, picture, { 0, 0 }));
    EXPECT_TRUE (isClearOutside (canvas, { 0, 0, 38, 38 }));
}

TEST (ComponentImageDrawing, NearlyWholePixelTransformsBlitElseTheImageIsStretchedOntoTheDestination)
{
    test::ProjectResourcesFixture fixture;
    // A picture of 101 pixels on a destination of 100 needs a correction of 1.01. An error of
    // 0.15% moves the far edge by about 0.15 pixels and still gives a copy, while 0.25% gives a
    // stretched drawing, so the limit lies between them.
    const struct
    {
        const char* name;
        float contextScale;
        int pictureSide;
        juce::Rectangle<int> destination;
        float correction;
        bool blits;
        // The destination's origin times the context scale: (3, 4) at 200% lands on (6, 8). It is
        // left empty where the picture is stretched.
        juce::Point<int> deviceOrigin;
    } cases[] = {
        { "exact", 1.0f, 101, { 0, 0, 100, 100 }, 1.01f, true, { 0, 0 } },
        { "0.15% wide", 1.0f, 101, { 0, 0, 100, 100 }, 1.01f * 1.0015f, true, { 0, 0 } },
        { "0.15% narrow", 1.0f, 101, { 0, 0, 100, 100 }, 1.01f * 0.9985f, true, { 0, 0 } },
        { "0.25% wide", 1.0f, 101, { 0, 0, 100, 100 }, 1.01f * 1.0025f, false, {} },
        { "0.25% narrow", 1.0f, 101, { 0, 0, 100, 100 }, 1.01f * 0.9975f, false, {} },
        { "moved destination", 1.0f, 101, { 5, 7, 100, 100 }, 1.01f, true, { 5, 7 } },
        { "context at 200%", 2.0f, 200, { 3, 4, 100, 100 }, 1.0f, true, { 6, 8 } },
        { "context at 200% with a 100% image", 2.0f, 100, { 0, 0, 100, 100 }, 1.0f, false, {} },
    };

    for (const auto& c : cases)
    {
        ComponentImage image (fixture.resources);
        // Set by hand instead of by computeImagePixelSize, so that a case can be slightly off.
        image.correctionX = image.correctionY = c.correction;
        const auto picture = checkerboard (c.pictureSide, c.pictureSide);
        const auto canvas = render (image, picture, c.destination, c.contextScale);

        if (c.blits)
        {
            EXPECT_TRUE (holdsPictureAt (canvas, picture, c.deviceOrigin)) << c.name;
            EXPECT_TRUE (isClearOutside (canvas, picture.getBounds() + c.deviceOrigin)) << c.name;
        }
        else
        {
            // A stretched picture fills the destination itself and ignores the correction: 100 by
            // 100 device pixels for the 0.25% cases, 200 by 200 for the context at 200%.
            const auto device = (c.destination.toFloat() * c.contextScale).toNearestInt();
            EXPECT_TRUE (isClearOutside (canvas, device)) << c.name;
            // The far corner shows that the stretching reaches the end. A 100-pixel picture drawn
            // unscaled would leave the corner of a 200-pixel area clear.
            EXPECT_EQ (canvas.getPixelAt (device.getRight() - 1, device.getBottom() - 1).getAlpha(), 255) << c.name;
            EXPECT_TRUE (hasFilteredPixels (canvas, device)) << c.name;
        }
    }
}

TEST (ComponentImageDrawing, SpriteFrameOfTheStripFillsTheDestination)
{
    test::ProjectResourcesFixture fixture;
    const juce::Colour frameColours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

    for (const auto orientation : { Orientation::horizontal, Orientation::vertical })
    {
        const auto horizontal = orientation == Orientation::horizontal;
        ComponentImage image (fixture.resources);
        image.image = juce::Image (juce::Image::ARGB, horizontal ? 30 : 10, horizontal ? 10 : 30, true);
        // The frames are painted through getSpriteFrameBounds, so this test checks which frame is
        // drawn and not how the strip is divided.
        for (int i = 0; i < 3; ++i)
            image.image.clear (
                getSpriteFrameBounds (image.image.getWidth(), image.image.getHeight(), orientation, 3, i),
                frameColours[i]);

        juce::Image canvas (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (canvas);
            // Frame 1 has a neighbour on either side, so an offset in one direction would bring in
            // red and in the other blue.
            drawSpriteFrame (image, g, { 0, 0, 10, 10 }, orientation, 3, 1);
        }
        juce::Image expected (juce::Image::ARGB, 10, 10, true);
        expected.clear (expected.getBounds(), juce::Colours::green);
        EXPECT_TRUE (holdsPictureAt (canvas, expected, { 0, 0 })) << horizontal;
        EXPECT_TRUE (isClearOutside (canvas, { 0, 0, 10, 10 })) << horizontal;
    }
}

TEST (ComponentImageDrawing, NoImageDrawsNoSpriteFrame)
{
    test::ProjectResourcesFixture fixture;
    const ComponentImage image (fixture.resources);
    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (canvas);
        drawSpriteFrame (image, g, { 0, 0, 10, 10 }, Orientation::horizontal, 3, 1);
    }
    // The empty rectangle contains no pixel, so the whole canvas has to be transparent.
    EXPECT_TRUE (isClearOutside (canvas, {}));
}
} // namespace
