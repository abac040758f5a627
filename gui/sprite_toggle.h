#pragma once

#include "foundation/project_resources.h"
#include "gui/component_image.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The widget of a "Toggle" node: a button that shows frame "value" of a
    sprite strip of "numSprites" frames; without a strip it has JUCE's
    text-button look. A click does not change "value": scripts do. A "value"
    past the last frame shows nothing and is never hit. Its own properties are
    read through a group of its own beside the common one. Message thread only. */
class SpriteToggle final : public GUIComponent<juce::TextButton>
{
public:
    /** Reads the node; the resources load the strip and must outlive the toggle. */
    SpriteToggle (const DataTree& node, ProjectResources& resources);
    ~SpriteToggle() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    /** Reloads the strip when the pixel size it needs changed. */
    void refresh() override;
    /** Without a strip everywhere; else the alpha of the frame shown. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

private:
    friend class PropGroup<SpriteToggle>;

    void applyProperties();
    void reloadSheet (bool onlyIfSizeChanged);

    // The members of the toggle's properties; the group's first read gives them their defaults.
    int value = 0;
    juce::String imagePath;
    Orientation spriteOrientation {};
    int numSprites = 1;

    ComponentImage sheet;
    PropGroup<SpriteToggle> toggleProperties;

    JUCE_DECLARE_NON_COPYABLE (SpriteToggle)
};
} // namespace tolvin
