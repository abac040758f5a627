#pragma once

#include "gui/component_image.h"
#include "gui/orientation.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The colour of a scroll-bar thumb under the mouse: a bright colour
    (perceived brightness above 0.8) darkened, any other lightened, each
    channel by a fifth of its distance to black or white; alpha kept. */
juce::Colour getHoveredThumbColour (juce::Colour thumbColour);

/** The look of a scroll frame's scroll bars: no buttons, and a thumb drawn
    either from two sprite sheets (a cap and a middle piece) or, while either
    is missing, as a flat rounded bar in the thumb colour.

    Each sheet holds six frames along its orientation: 0 disabled, 1 enabled,
    plus 2 while the mouse is down on the bar or else plus 4 while it is over
    it. The cap is scaled to the bar's thickness at the thumb's start and
    mirrored at its end, with the middle stretched between them; a horizontal
    bar shows the sheets turned, their vertical axis running from left to
    right. Message thread only. */
class ScrollBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Frames in each sprite sheet. */
    static constexpr int numSpriteFrames = 6;

    /** The images come from these resources, which must outlive the look-and-feel. */
    explicit ScrollBarLookAndFeel (ProjectResources& resources);

    /** Whether both sheets hold an image, so that the thumb is drawn from them. */
    bool hasImages() const;

    /** The sprite frame of a bar in that state. */
    static int getSpriteFrameIndex (bool enabled, bool mouseOver, bool mouseDown);

    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    /** The end piece, drawn as it is at the thumb's start and mirrored at its end. */
    ComponentImage capImage;
    /** The piece stretched between the two ends. */
    ComponentImage middleImage;
    /** How the frames are laid out in both sheets. */
    Orientation imageOrientation = Orientation::vertical;
    /** The corner radius of the flat thumb, limited to half the thickness. */
    double cornerRadius = 4.0;

private:
    void drawImageThumb (juce::Graphics& g, int frameIndex, float thickness, float thumbStart, float thumbSize) const;

    JUCE_DECLARE_NON_COPYABLE (ScrollBarLookAndFeel)
};
} // namespace tolvin
