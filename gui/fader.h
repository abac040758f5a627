#pragma once

#include "foundation/project_resources.h"
#include "gui/component_image.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The widget of a "Fader" node: a linear slider whose value, 0 to 1, lives in
    the node's "value". A thumb image travels along it in a child that lets the
    mouse through, over an optional background image stretched across the
    fader; without either image it has JUCE's linear slider look.

    By default a drag over the thumb's travel covers the whole range, so the
    thumb follows the mouse; "dragDistance" changes that. Holding the
    "fineAdjustmentModifier" keys drags finely, a double-click (or an alt-click
    unless alt is a fine-adjustment key) resets to "doubleClickReturnValue",
    and the Lua object's "snap" may move the values a drag or the wheel
    proposes. The fader's own properties are read through a group of its own
    beside the common one. Message thread only. */
class Fader final : public GUIComponent<juce::Slider>
{
public:
    /** Reads the node and sets the slider up; the resources load the images and must outlive the fader. */
    Fader (const DataTree& node, ProjectResources& resources);
    ~Fader() override;

    /** The child that shows the thumb image, at the thumb's place. */
    const juce::ImageComponent& getThumb() const noexcept { return thumb; }

    /** How far the thumb can move, in pixels: the fader's length less the thumb's, along the orientation. */
    int getTravel() const noexcept { return travel; }

    void paint (juce::Graphics& g) override;
    /** Lays the thumb out again, follows the new travel with the drag distance and reloads the images. */
    void resized() override;
    /** Reloads the background at the fader's size and the thumb image at the thumb's, when those changed. */
    void refresh() override;
    /** Writes the slider's value into "value" and moves the thumb. */
    void valueChanged() override;
    /** The answer of the Lua object's "snap" when it gives a number, else attemptedValue. */
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** With a thumb image, the whole track as wide as the thumb's opaque
        profile across it; else the background's opaque pixels; else a strip
        12 pixels plus twice the tolerance wide along the middle of the track. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

private:
    friend class PropGroup<Fader>;

    void applyProperties();
    PropGroup<Fader>::RangedProp<int> dragDistanceProp() const;

    void valueApplied();
    void layOut();
    void positionThumb();
    void updateDragDistance();
    void applySliderStyle();
    void applyDoubleClickSettings();
    void applyFineAdjustmentSettings();
    void reloadBackground (bool onlyIfSizeChanged);
    void reloadThumb (bool onlyIfSizeChanged);
    void showThumbImage();
    bool isVertical() const noexcept;

    // The members of the fader's properties; the group's first read gives them their defaults.
    double value {}, doubleClickReturnValue {};
    Orientation dragOrientation {};
    int thumbWidth = 1, thumbHeight = 1, dragDistance = 1;
    juce::String backgroundImagePath, thumbImagePath;
    bool scrollWheelEnabled {};
    juce::ModifierKeys fineAdjustmentModifier;

    // Along the orientation: the fader's length less the thumb's.
    int travel = 1;
    // The travel of the last layout.
    int reportedTravel = 1;
    ComponentImage background, thumbImage;
    juce::ImageComponent thumb;
    PropGroup<Fader> faderProperties;

    JUCE_DECLARE_NON_COPYABLE (Fader)
};
} // namespace tolvin
