#pragma once

#include "foundation/project_resources.h"
#include "gui/component_image.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The widget of a "Button" node: a button drawn from a sprite strip of six
    frames, chosen by whether it is on ("value" 1), pressed or under the mouse;
    without a strip it has JUCE's text-button look. When the node holds a
    "value", "text" is drawn over it, centred, in "font" at "fontSize" and
    "textColor". A click does not change "value": scripts do. Its own
    properties are read through a group of its own beside the common one.
    Message thread only. */
class SpriteButton final : public GUIComponent<juce::TextButton>
{
public:
    /** The frames of the strip: off, on, off pressed, on pressed, off under the mouse, on under the mouse. */
    static constexpr int numFrames = 6;

    /** The frame shown for the state; pressed wins over under the mouse. */
    static int frameFor (bool on, bool highlighted, bool down) noexcept;

    /** Reads the node; the resources load the strip and the font and must outlive the button. */
    SpriteButton (const DataTree& node, ProjectResources& resources);
    ~SpriteButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    /** Reloads the strip when the pixel size it needs changed. */
    void refresh() override;
    /** Without a strip everywhere; else the alpha of the frame the current state shows. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

private:
    friend class PropGroup<SpriteButton>;

    void applyProperties();
    void reloadSheet (bool onlyIfSizeChanged);
    void applyToggleState();
    void applyTitle();
    bool isOn() const noexcept { return value >= 1; }

    ProjectResources& resources;

    // The members of the button's properties; the group's first read gives them their defaults.
    int value = 0;
    juce::String imagePath;
    Orientation spriteOrientation {};
    juce::String text;
    juce::Colour textColor;
    juce::String font;
    float fontSize {};

    ComponentImage sheet;
    PropGroup<SpriteButton> buttonProperties;

    JUCE_DECLARE_NON_COPYABLE (SpriteButton)
};
} // namespace tolvin
