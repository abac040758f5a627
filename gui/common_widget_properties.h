#pragma once

#include "foundation/identifiers.h"
#include "gui/prop_group.h"

namespace tolvin
{
/** The members behind the properties that every widget reads from its node. */
struct CommonWidgetProperties
{
    juce::String objectName;
    float opacity = 1.0f;
    float scale = 1.0f;
    // Requested bounds relative to the parent.
    int x = 0, y = 0, width = 0, height = 0;
    bool focus = false;
    bool visible = true;
    HitTestMode hitTestMode;
    juce::MouseCursor mouseCursor;
};

/** The defaults of the common properties. */
namespace commonWidgetDefaults
{
    inline const juce::String objectName;
    inline constexpr float opacity = 1.0f;
    inline constexpr float scale = 1.0f;
    inline constexpr int position = 0;
    inline constexpr int size = 0;
    inline constexpr bool focus = false;
    inline constexpr bool visible = true;
    inline constexpr HitTestMode hitTestMode {};

    /** The normal arrow. */
    const juce::MouseCursor& mouseCursor();
} // namespace commonWidgetDefaults

/** Runs the common properties through the group in their fixed order:
    "__objectName", "opacity", "scale", "x", "y", "width", "height", "focus",
    "visible", "hitTestMode", "mouseCursor". The owner reacts to live changes
    through its member functions objectNameChanged, opacityChanged,
    scaleChanged, boundsChanged (for x, y, width and height), focusChanged and
    visibleChanged (not juce::Component::visibilityChanged, which JUCE calls
    for every visibility change), which this function must be able to call. */
template <typename Owner>
void applyCommonWidgetProperties (PropGroup<Owner>& group, CommonWidgetProperties& members)
{
    using Group = PropGroup<Owner>;
    namespace defaults = commonWidgetDefaults;
    const auto boundsChanged = [] (Owner& owner) { owner.boundsChanged(); };

    // Built once per owner type: the pass runs for every property change below the widget too.
    static const typename Group::template Prop<juce::String> objectNameProp { ids::objectName, &defaults::objectName,
                                                                              [] (Owner& owner)
                                                                              { owner.objectNameChanged(); } };
    static const typename Group::template Prop<float> opacityProp { ids::opacity, &defaults::opacity,
                                                                    [] (Owner& owner) { owner.opacityChanged(); } };
    static const typename Group::template Prop<float> scaleProp { ids::scale, &defaults::scale,
                                                                  [] (Owner& owner) { owner.scaleChanged(); } };
    static const typename Group::template Prop<int> xProp { ids::x, &defaults::position, boundsChanged };
    static const typename Group::template Prop<int> yProp { ids::y, &defaults::position, boundsChanged };
    static const typename Group::template Prop<int> widthProp { ids::width, &defaults::size, boundsChanged };
    static const typename Group::template Prop<int> heightProp { ids::height, &defaults::size, boundsChanged };
    static const typename Group::template Prop<bool> focusProp { ids::focus, &defaults::focus,
                                                                 [] (Owner& owner) { owner.focusChanged(); } };
    static const typename Group::template Prop<bool> visibleProp { ids::visible, &defaults::visible,
                                                                   [] (Owner& owner) { owner.visibleChanged(); } };
    static const typename Group::template Prop<HitTestMode> hitTestModeProp { ids::hitTestMode,
                                                                              &defaults::hitTestMode };
    static const typename Group::template Prop<juce::MouseCursor> mouseCursorProp { ids::mouseCursor,
                                                                                    &defaults::mouseCursor() };

    group.apply (members.objectName, objectNameProp);
    group.apply (members.opacity, opacityProp);
    group.apply (members.scale, scaleProp);
    group.apply (members.x, xProp);
    group.apply (members.y, yProp);
    group.apply (members.width, widthProp);
    group.apply (members.height, heightProp);
    group.apply (members.focus, focusProp);
    group.apply (members.visible, visibleProp);
    group.apply (members.hitTestMode, hitTestModeProp);
    group.apply (members.mouseCursor, mouseCursorProp);
}
} // namespace tolvin
