#pragma once

#include "foundation/project_resources.h"
#include "gui/component_image.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The widget of a "SpriteImage" node: shows frame "value" of a sprite strip
    of "numSprites" frames ("image", laid out along "spriteOrientation"), each
    frame fetched at the component's pixel size (its logical size with
    "fastRendering"). With "animated" it steps through the frames at
    "framesPerSecond", looping, backwards for a negative rate, by writing each
    step into "value".

    The strip holds at most maxSpriteFrames frames. After reading the node it writes
    "numSprites" and "framesPerSecond" into it when absent, so that scripts find
    both. Its own properties are read through a group of its own beside the
    common one. Message thread only. */
class SpriteImage final : public GUIComponent<juce::Component>, private juce::Timer
{
public:
    /** Reads the node and starts the animation when asked; the resources load
        the strip and must outlive the widget. */
    SpriteImage (const DataTree& node, ProjectResources& resources);
    ~SpriteImage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Reloads the strip when the pixel size it needs changed. */
    void refresh() override;
    /** The alpha of the frame shown; nothing without a strip. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

    /** One animation step: the next frame (or the previous one for a negative
        rate), wrapping at the ends, written into "value". */
    void timerCallback() override;

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

private:
    friend class PropGroup<SpriteImage>;

    void applyProperties();
    PropGroup<SpriteImage>::RangedProp<int> valueProp() const;

    void numSpritesChanged();
    void reloadSheet (bool onlyIfSizeChanged);
    void updateTimer();

    // The members of the widget's properties; the group's first read gives them their defaults.
    juce::String imagePath;
    Orientation spriteOrientation {};
    int numSprites = 1, value = 0;
    double framesPerSecond {};
    bool animated {}, fastRendering {};

    ComponentImage sheet;
    PropGroup<SpriteImage> spriteProperties;

    JUCE_DECLARE_NON_COPYABLE (SpriteImage)
};
} // namespace tolvin
