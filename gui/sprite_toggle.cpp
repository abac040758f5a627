/*
 * Draws a button as one frame of a strip, with the frame number taken straight from the node's
 * "value". Property changes reach the members through applyProperties, and their callbacks repaint
 * or reload the strip. Painting and hit testing use the same frame, and both fall back to the
 * whole text button while no strip is loaded.
 */
#include "gui/sprite_toggle.h"

#include "foundation/identifiers.h"
#include "gui/image_hit_tests.h"

namespace tolvin
{
namespace
{
    namespace defaults
    {
        constexpr int value = 0;
        const juce::String image;
        constexpr Orientation spriteOrientation = Orientation::vertical;
        constexpr int numSprites = 1;
    } // namespace defaults

    // A fixed limit that does not depend on the number of frames, so "value" can be read before
    // "numSprites".
    constexpr int maxValue = 10000;
    const juce::String typeName { "Toggle" };
} // namespace

SpriteToggle::SpriteToggle (const DataTree& node, ProjectResources& resources)
    : GUIComponent (node), sheet (resources), toggleProperties (node, *this)
{
    // Loads the strip for the bounds the base class has already set from the node.
    refresh();
}

SpriteToggle::~SpriteToggle() = default;

void SpriteToggle::applyProperties()
{
    using Group = PropGroup<SpriteToggle>;
    const auto reloadIfNeeded = [] (SpriteToggle& toggle) { toggle.reloadSheet (true); };
    static const Group::RangedProp<int> valueProp { ids::value, 0, maxValue, &defaults::value,
                                                    [] (SpriteToggle& toggle) { toggle.repaint(); } };
    static const Group::Prop<juce::String> imageProp { ids::image, &defaults::image,
                                                       [] (SpriteToggle& toggle) { toggle.reloadSheet (false); } };
    static const Group::Prop<Orientation> spriteOrientationProp { ids::spriteOrientation, &defaults::spriteOrientation,
                                                                  reloadIfNeeded };
    static const Group::RangedProp<int> numSpritesProp { ids::numSprites, 1, maxSpriteFrames, &defaults::numSprites,
                                                         reloadIfNeeded };

    toggleProperties.apply (value, valueProp);
    toggleProperties.apply (imagePath, imageProp);
    toggleProperties.apply (spriteOrientation, spriteOrientationProp);
    toggleProperties.apply (numSprites, numSpritesProp);
}

// The mouse state matters only to the text-button look: the strip has no frames for it, so
// hovering or pressing leaves the picture as it is.
void SpriteToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (sheet.image.isValid())
        drawSpriteFrame (sheet, g, getLocalBounds(), spriteOrientation, numSprites, value);
    else
        juce::TextButton::paintButton (g, highlighted, down);
}

void SpriteToggle::resized()
{
    refresh();
}

void SpriteToggle::refresh()
{
    reloadSheet (true);
}

bool SpriteToggle::naturalHitTest (int x, int y, int expandX, int expandY)
{
    // The text button fills its bounds, so there is no transparent part to let clicks through.
    if (! sheet.image.isValid())
        return true;
    return hitTestSpriteFrame (sheet, x, y, expandX, expandY, getLocalBounds(), spriteOrientation, numSprites, value);
}

// Passing false, as a new "image" does, also repaints. A new size, orientation or frame count
// passes true and leaves the repaint out.
void SpriteToggle::reloadSheet (bool onlyIfSizeChanged)
{
    loadSpriteStrip (sheet, *this, imagePath, onlyIfSizeChanged, typeName, spriteOrientation, numSprites, false);
    if (! onlyIfSizeChanged)
        repaint();
}
} // namespace tolvin
