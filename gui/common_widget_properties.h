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

    group.apply (members.objectName,
                 typename Group::template Prop<juce::String> { ids::objectName, &defaults::objectName,
                                                               [] (Owner& owner) { owner.objectNameChanged(); } });
    group.apply (members.opacity,
                 typename Group::template Prop<float> { ids::opacity, &defaults::opacity,
                                                        [] (Owner& owner) { owner.opacityChanged(); } });
    group.apply (members.scale, typename Group::template Prop<float> { ids::scale, &defaults::scale,
                                                                       [] (Owner& owner) { owner.scaleChanged(); } });
    group.apply (members.x, typename Group::template Prop<int> { ids::x, &defaults::position, boundsChanged });
    group.apply (members.y, typename Group::template Prop<int> { ids::y, &defaults::position, boundsChanged });
    group.apply (members.width, typename Group::template Prop<int> { ids::width, &defaults::size, boundsChanged });
    group.apply (members.height, typename Group::template Prop<int> { ids::height, &defaults::size, boundsChanged });
    group.apply (members.focus, typename Group::template Prop<bool> { ids::focus, &defaults::focus,
                                                                      [] (Owner& owner) { owner.focusChanged(); } });
    group.apply (members.visible,
                 typename Group::template Prop<bool> { ids::visible, &defaults::visible,
                                                       [] (Owner& owner) { owner.visibleChanged(); } });
    group.apply (members.hitTestMode,
                 typename Group::template Prop<HitTestMode> { ids::hitTestMode, &defaults::hitTestMode });
    group.apply (members.mouseCursor,
                 typename Group::template Prop<juce::MouseCursor> { ids::mouseCursor, &defaults::mouseCursor() });
}
} // namespace tolvin
