#pragma once

#include "foundation/project_resources.h"
#include "gui/component_image.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The widget of a "Dial" node: a rotary slider whose value, 0 to 1, lives in
    the node's "value" and picks the frame of a sprite strip ("image",
    "numSprites" frames along "spriteOrientation"), drawn over an optional
    background image and turned by "rotation" between "rotateDegreeMin" and
    "rotateDegreeMax"; with "rotationLinkedToValue" the two properties follow
    each other. Without either image it has JUCE's rotary slider look.

    A drag of "dragDistance" pixels covers the range; holding the
    "fineAdjustmentModifier" keys drags finely, a double-click (or an
    alt-click unless alt is a fine-adjustment key) resets to
    "doubleClickReturnValue", and the Lua object's "snap" may move the values
    a drag or the wheel proposes. Its own properties are read through a group
    of its own beside the common one. Message thread only. */
class SpriteDial final : public GUIComponent<juce::Slider>
{
public:
    /** Reads the node and sets the slider up; the resources load the images and must outlive the dial. */
    SpriteDial (const DataTree& node, ProjectResources& resources);
    ~SpriteDial() override;

    /** The frame the value shows: the nearest of the strip's frames, halves rounded up. */
    int getFrameIndex() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Reloads the background and the strip when the pixel size they need changed. */
    void refresh() override;
    /** Writes the slider's value into "value". */
    void valueChanged() override;
    /** The answer of the Lua object's "snap" when it gives a number, else attemptedValue. */
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** Without images, the ellipse in the centred square; else the background's
        opaque pixels, then those of the frame shown, turned back by the rotation. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

private:
    friend class PropGroup<SpriteDial>;

    void applyProperties();

    void valueApplied();
    void rotationApplied();
    void rotationLinkApplied();
    void applySliderStyle();
    void applyDoubleClickSettings();
    void applyFineAdjustmentSettings();
    void reloadBackground (bool onlyIfSizeChanged);
    void reloadSheet (bool onlyIfSizeChanged);
    /** The angle in radians for a rotation proportion. */
    float angleFor (double proportion) const;

    // The members of the dial's properties; the group's first read gives them their defaults.
    double value {}, doubleClickReturnValue {};
    int dragDistance {}, numSprites = 1;
    Orientation dragOrientation {}, spriteOrientation {};
    juce::String backgroundImagePath, imagePath;
    double rotateDegreeMin {}, rotateDegreeMax {}, rotation {};
    bool rotationLinkedToValue {}, scrollWheelEnabled {};
    juce::ModifierKeys fineAdjustmentModifier;
    // "value" as the group's first read left it: the default of "doubleClickReturnValue".
    double valueAtFirstRead = 1.0;
    bool firstReadDone = false;

    ComponentImage background, sheet;
    PropGroup<SpriteDial> dialProperties;

    JUCE_DECLARE_NON_COPYABLE (SpriteDial)
};
} // namespace tolvin
