/*
 * Paints a scroll bar's thumb from two sprite sheets or as a plain rounded rectangle.
 * drawScrollbar() takes the sheets only when both images are valid; it picks the frame from the
 * bar's state and lets drawImageThumb() build the thumb from a cap, a stretched middle and the
 * mirrored cap. That method knows only upright thumbs, so a transform turns them for horizontal
 * bars. The plain thumb takes its colour from the look-and-feel.
 */
#include "gui/scroll_bar_look_and_feel.h"

#include <cmath>

namespace tolvin
{
namespace
{
    // Perceived brightness above which a hovered thumb is darkened rather than lightened.
    constexpr double brightThreshold = 0.8;
    // The share of each channel kept when darkening, or of its distance to white when lightening.
    constexpr double hoverKeep = 0.8;

    // What each part of a bar's state adds to its sprite frame index.
    constexpr int enabledFrameStep = 1;
    constexpr int mouseDownFrameStep = 2;
    constexpr int mouseOverFrameStep = 4;

    double getPerceivedBrightness (juce::Colour colour)
    {
        const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
        // The weights add up to 1, so white gives 1 and black 0; pure green gives about 0.83 and
        // counts as bright.
        return std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
    }

    juce::uint8 darkened (juce::uint8 channel)
    {
        return static_cast<juce::uint8> (juce::roundToInt (channel * hoverKeep));
    }

    juce::uint8 lightened (juce::uint8 channel)
    {
        // 100 becomes 255 - 155 * 0.8 = 131, and 255 stays 255, so the result fits the channel.
        return static_cast<juce::uint8> (juce::roundToInt (255.0 - (255.0 - channel) * hoverKeep));
    }
} // namespace

juce::Colour getHoveredThumbColour (juce::Colour thumbColour)
{
    const auto shift = getPerceivedBrightness (thumbColour) > brightThreshold ? darkened : lightened;
    return juce::Colour (shift (thumbColour.getRed()), shift (thumbColour.getGreen()), shift (thumbColour.getBlue()),
                         thumbColour.getAlpha());
}

ScrollBarLookAndFeel::ScrollBarLookAndFeel (ProjectResources& resources) : capImage (resources), middleImage (resources)
{
}

bool ScrollBarLookAndFeel::hasImages() const
{
    return capImage.image.isValid() && middleImage.image.isValid();
}

int ScrollBarLookAndFeel::getSpriteFrameIndex (bool enabled, bool mouseOver, bool mouseDown)
{
    // A press outranks hovering, so the two pointer steps are never added together: enabled,
    // pressed and hovered gives 1 + 2 = 3.
    const auto pointer = mouseDown ? mouseDownFrameStep : (mouseOver ? mouseOverFrameStep : 0);
    return (enabled ? enabledFrameStep : 0) + pointer;
}

void ScrollBarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                          bool isVertical, int thumbStart, int thumbSize, bool isMouseOver,
                                          bool isMouseDown)
{
    if (thumbSize <= 0)
        return;

    const auto thickness = static_cast<float> (isVertical ? width : height);

    if (hasImages())
    {
        // The thumb is drawn as a vertical one: across along x, along the bar along y.
        const juce::Graphics::ScopedSaveState state (g);
        // For a horizontal bar the axes are swapped: with y = 5, the point (2, 30) of the upright
        // thumb lands at (30, 7).
        g.addTransform (isVertical ? juce::AffineTransform::translation (static_cast<float> (x), 0.0f)
                                   : juce::AffineTransform (0.0f, 1.0f, 0.0f, 1.0f, 0.0f, static_cast<float> (y)));
        drawImageThumb (g, getSpriteFrameIndex (bar.isEnabled(), isMouseOver, isMouseDown), thickness,
                        static_cast<float> (thumbStart), static_cast<float> (thumbSize));
        return;
    }

    const auto thumb = isVertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                  : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    const auto colour = findColour (juce::ScrollBar::thumbColourId);
    // Only hovering shifts the colour; a press alone does not.
    g.setColour (isMouseOver ? getHoveredThumbColour (colour) : colour);
    g.fillRoundedRectangle (thumb.toFloat(), static_cast<float> (std::min (thickness / 2.0, cornerRadius)));
}

void ScrollBarLookAndFeel::drawImageThumb (juce::Graphics& g, int frameIndex, float thickness, float thumbStart,
                                           float thumbSize) const
{
    const auto frameOf = [&] (const juce::Image& sheet)
    {
        return sheet.getClippedImage (
            getSpriteFrameBounds (sheet.getWidth(), sheet.getHeight(), imageOrientation, numSpriteFrames, frameIndex));
    };
    const auto cap = frameOf (capImage.image);
    const auto middle = frameOf (middleImage.image);
    if (cap.getWidth() < 1 || cap.getHeight() < 1)
        return;

    const auto capScaleX = thickness / static_cast<float> (cap.getWidth());
    // Rounded down to whole pixels, with the y scale adjusted to match: a cap 10 wide and 7 high
    // at thickness 8 would be 5.6 long, becomes 5, and gets a y scale of 5 / 7.
    const auto capLength = std::floor (static_cast<float> (cap.getHeight()) * capScaleX);
    const auto capScaleY = capLength / static_cast<float> (cap.getHeight());
    const auto thumbEnd = thumbStart + thumbSize;

    g.drawImageTransformed (cap, juce::AffineTransform::scale (capScaleX, capScaleY).translated (0.0f, thumbStart));

    // With caps of 5, a thumb of 20 leaves 10 for the middle; one of 8 leaves none, and the caps
    // overlap by 2.
    if (const auto middleLength = thumbSize - 2.0f * capLength; middleLength > 0.0f && middle.isValid())
        g.drawImage (middle, { 0.0f, thumbStart + capLength, thickness, middleLength },
                     juce::RectanglePlacement::stretchToFit);

    // The negative y scale mirrors the cap, which then reaches back from thumbEnd.
    g.drawImageTransformed (cap, juce::AffineTransform::scale (capScaleX, -capScaleY).translated (0.0f, thumbEnd));
}
} // namespace tolvin
