/*
 * Draws a button as one frame of a sprite sheet, or as the stock text button while no valid image
 * is held. Node properties pass through buttonProperties into the fields, and their handlers then
 * update the toggle state, the title or the sheet, or just repaint. Painting and hit testing
 * choose the frame by the same rule, so the clickable area follows the picture on show.
 */
#include "gui/sprite_button.h"

#include "foundation/identifiers.h"
#include "gui/image_hit_tests.h"

namespace tolvin
{
namespace
{
    namespace defaults
    {
        constexpr int value = 0;
        const juce::String emptyText;
        constexpr Orientation spriteOrientation = Orientation::vertical;
        const juce::Colour textColor { 0xffffffff };
        constexpr float fontSize = 12.0f;
    } // namespace defaults

    const juce::String typeName { "Button" };
} // namespace

// Frames come in off/on pairs: 0 and 1 at rest, 2 and 3 pressed, 4 and 5 under the mouse. Pressed
// wins over hover, so an "on" button held down under the mouse gives 2 + 1 = 3.
int SpriteButton::frameFor (bool on, bool highlighted, bool down) noexcept
{
    const auto offState = down ? 2 : (highlighted ? 4 : 0);
    return offState + (on ? 1 : 0);
}

SpriteButton::SpriteButton (const DataTree& node, ProjectResources& resourcesToUse)
    : GUIComponent (node), resources (resourcesToUse), sheet (resourcesToUse), buttonProperties (node, *this)
{
    applyToggleState();
    applyTitle();
    // Hover and press select the frame, so each change of them has to redraw the button.
    setRepaintsOnMouseActivity (true);
    refresh();
}

SpriteButton::~SpriteButton() = default;

void SpriteButton::applyProperties()
{
    using Group = PropGroup<SpriteButton>;
    const auto repaintButton = [] (SpriteButton& button) { button.repaint(); };
    static const Group::RangedProp<int> valueProp { ids::value, 0, 1, &defaults::value,
                                                    [] (SpriteButton& button) { button.applyToggleState(); } };
    static const Group::Prop<juce::String> imageProp { ids::image, &defaults::emptyText,
                                                       [] (SpriteButton& button) { button.reloadSheet (false); } };
    static const Group::Prop<Orientation> spriteOrientationProp { ids::spriteOrientation, &defaults::spriteOrientation,
                                                                  repaintButton };
    static const Group::Prop<juce::String> textProp { ids::text, &defaults::emptyText,
                                                      [] (SpriteButton& button) { button.applyTitle(); } };
    static const Group::Prop<juce::Colour> textColorProp { ids::textColor, &defaults::textColor, repaintButton };
    static const Group::Prop<juce::String> fontProp { ids::font, &defaults::emptyText, repaintButton };
    static const Group::Prop<float> fontSizeProp { ids::fontSize, &defaults::fontSize, repaintButton };

    buttonProperties.apply (value, valueProp);
    buttonProperties.apply (imagePath, imageProp);
    buttonProperties.apply (spriteOrientation, spriteOrientationProp);
    buttonProperties.apply (text, textProp);
    buttonProperties.apply (textColor, textColorProp);
    buttonProperties.apply (font, fontProp);
    buttonProperties.apply (fontSize, fontSizeProp);
}

void SpriteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (sheet.image.isValid())
        drawSpriteFrame (sheet, g, getLocalBounds(), spriteOrientation, numFrames,
                         frameFor (isOn(), highlighted, down));
    else
        juce::TextButton::paintButton (g, highlighted, down);

    // A button without a value is a picture: its text is only its accessible title.
    if (! getNode().hasProperty (ids::value))
        return;

    g.setFont (resources.getFont (font, { nullptr, fontSize }));
    g.setColour (textColor);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SpriteButton::resized()
{
    refresh();
}

void SpriteButton::refresh()
{
    reloadSheet (true);
}

// Uses the live mouse state, so the frame tested is the one paintButton shows. Without an image
// the whole area takes the mouse.
bool SpriteButton::naturalHitTest (int x, int y, int expandX, int expandY)
{
    if (! sheet.image.isValid())
        return true;
    return hitTestSpriteFrame (sheet, x, y, expandX, expandY, getLocalBounds(), spriteOrientation, numFrames,
                               frameFor (isOn(), isOver(), isDown()));
}

// A changed path passes false, to load even at an unchanged size and then repaint. Resizing and
// refresh() pass true, which lets an unchanged size skip the work.
void SpriteButton::reloadSheet (bool onlyIfSizeChanged)
{
    loadSpriteStrip (sheet, *this, imagePath, onlyIfSizeChanged, typeName, spriteOrientation, numFrames, false);
    if (! onlyIfSizeChanged)
        repaint();
}

void SpriteButton::applyToggleState()
{
    // The state comes from the node here, so it is set without notifying listeners, who would
    // otherwise take it for a click.
    setToggleState (isOn(), juce::dontSendNotification);
}

void SpriteButton::applyTitle()
{
    setTitle (text);
    repaint();
}
} // namespace tolvin
