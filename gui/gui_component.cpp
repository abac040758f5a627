/*
 * Keeps a JUCE component and its data-tree node in step. Property changes arrive in the "Changed"
 * methods, which set the component's state from the common values; JUCE callbacks go the other
 * way, writing focus and grid-given bounds into the node and sending mouse events to Lua. Two
 * rules stop the directions from feeding each other: a focus write raises updatingFocus so that it
 * moves no focus, and bounds are either applied from the node or written back to it, depending on
 * whether a grid places the widget.
 */
#include "gui/gui_component.h"

#include "foundation/identifiers.h"
#include "gui/broadcast_refresh.h"
#include "gui/grid_item_properties.h"
#include "gui/mouse_event_tables.h"
#include "gui/widget_lua_callbacks.h"

#include <cmath>
#include <utility>

namespace tolvin
{
namespace
{
    // A scale this close to 1 leaves the widget untransformed.
    constexpr float scaleTolerance = 0.001f;

    const char* focusReasonText (juce::Component::FocusChangeType cause)
    {
        // Without a default label, compilers can warn when the enumeration gains a value; an
        // unlisted one ends in "unknown".
        switch (cause)
        {
            case juce::Component::focusChangedByMouseClick: return "mouse";
            case juce::Component::focusChangedByTabKey: return "tab";
            case juce::Component::focusChangedDirectly: return "direct";
        }
        return "unknown";
    }

    /** Scales by factor about the centre of the bounds, in single precision. */
    juce::AffineTransform scaleAboutCentre (const CommonWidgetProperties& requested)
    {
        const float factor = requested.scale;
        const float centreX = static_cast<float> (requested.x) + static_cast<float> (requested.width) * 0.5f;
        const float centreY = static_cast<float> (requested.y) + static_cast<float> (requested.height) * 0.5f;
        // The offset centre * (1 - factor) keeps the centre fixed. With x 100, width 50 and scale
        // 2, centreX is 125 and the offset -125: the left edge moves from 100 to 75, the right
        // from 150 to 175, and 125 stays.
        return { factor, 0.0f, centreX * (1.0f - factor), 0.0f, factor, centreY * (1.0f - factor) };
    }

    /** Forces the group's updates for its lifetime, then restores the flag. */
    class ScopedForceUpdate
    {
    public:
        // The earlier flag is remembered, so an inner scope does not switch off the forcing of an
        // outer one.
        explicit ScopedForceUpdate (PropGroupBase& groupToForce)
            : group (groupToForce), wasForcing (groupToForce.isForcingUpdate())
        {
            group.setForceUpdate (true);
        }
        ~ScopedForceUpdate() { group.setForceUpdate (wasForcing); }

    private:
        PropGroupBase& group;
        const bool wasForcing;

        JUCE_DECLARE_NON_COPYABLE (ScopedForceUpdate)
    };
} // namespace

template <typename Base>
GUIComponent<Base>::~GUIComponent()
{
    // The listener is a member and is destroyed before Base, whose destructor still notifies its
    // listeners; it must be off the list by then.
    this->removeComponentListener (&boundsListener);
}

template <typename Base>
void GUIComponent<Base>::applyBounds()
{
    if (std::abs (common.scale - 1.0f) <= scaleTolerance)
        this->setTransform ({});
    else
        this->setTransform (scaleAboutCentre (common));

    // Setting the requested bounds on a grid-placed widget would undo its parent's layout, and the
    // listener would then write them back as if the grid had given them.
    if (! isPlacedByGrid())
        this->setBounds (common.x, common.y, common.width, common.height);
}

template <typename Base>
bool GUIComponent<Base>::isPlacedByGrid() const
{
    // The qualification is needed because this member hides the free function of the same name.
    return tolvin::isPlacedByGrid (getNode());
}

template <typename Base>
void GUIComponent<Base>::writeFocusState (bool hasFocus)
{
    // Both guards last until the method returns, so they cover a focusChanged that runs during the
    // write, not one that comes later.
    const juce::ScopedValueSetter<bool> updating (updatingFocus, true);
    const ScopedForceUpdate forced (props);
    props.setPropertyIfChanged (ids::focus, hasFocus, true);
}

template <typename Base>
void GUIComponent<Base>::mouseEnter (const juce::MouseEvent& event)
{
    // Base goes first in all five mouse handlers, so the widget has already reacted when Lua hears
    // of the event.
    Base::mouseEnter (event);
    broadcastLuaEvent (*this, "mouseEnter", makeMousePositionTable (event.x, event.y));
}

template <typename Base>
void GUIComponent<Base>::mouseExit (const juce::MouseEvent& event)
{
    Base::mouseExit (event);
    broadcastLuaEvent (*this, "mouseExit", makeMousePositionTable (event.x, event.y));
}

template <typename Base>
void GUIComponent<Base>::mouseDown (const juce::MouseEvent& event)
{
    Base::mouseDown (event);
    broadcastLuaEvent (*this, "mouseDown", makeMouseButtonTable (event));
}

template <typename Base>
void GUIComponent<Base>::mouseDrag (const juce::MouseEvent& event)
{
    Base::mouseDrag (event);
    broadcastLuaEvent (*this, "mouseDrag", makeMouseDragTable (event));
}

template <typename Base>
void GUIComponent<Base>::mouseUp (const juce::MouseEvent& event)
{
    Base::mouseUp (event);
    broadcastLuaEvent (*this, "mouseUp", makeMouseButtonTable (event));
}

template <typename Base>
bool GUIComponent<Base>::hitTest (int x, int y)
{
    const auto& mode = common.hitTestMode;
    switch (mode.mode)
    {
        case HitTestMode::natural: return naturalHitTest (x, y, mode.expandX, mode.expandY);
        // No answer from Lua counts as a hit, so an unconnected widget still receives the mouse.
        case HitTestMode::custom: return callLuaHitTest (*this, x, y).value_or (true);
        case HitTestMode::none: return false;
        default: return true;
    }
}

template <typename Base>
juce::MouseCursor GUIComponent<Base>::getMouseCursor()
{
    return common.mouseCursor;
}

template <typename Base>
void GUIComponent<Base>::focusGained (juce::Component::FocusChangeType cause)
{
    Base::focusGained (cause);
    // The reason is written before the state, so code reacting to "focus" can already read why it
    // changed. focusLost keeps the same order.
    writeFocusReason (focusReasonText (cause));
    writeFocusState (true);
}

template <typename Base>
void GUIComponent<Base>::focusLost (juce::Component::FocusChangeType cause)
{
    Base::focusLost (cause);
    writeFocusReason ({});
    writeFocusState (false);
}

template <typename Base>
void GUIComponent<Base>::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    writeFocusState (this->hasKeyboardFocus (true));
}

template <typename Base>
void GUIComponent<Base>::handleCommandMessage (int commandId)
{
    // Base's own handler is not called. For a juce::TextButton the click command posted by
    // triggerClick therefore ends in handleCommand, where a derived class has to act on it.
    if (commandId == refreshCommandId)
        refresh();
    else
        handleCommand (commandId);
}

template <typename Base>
void GUIComponent<Base>::inputAttemptWhenModal()
{
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront (true);
}

template <typename Base>
void GUIComponent<Base>::refresh()
{
}

template <typename Base>
void GUIComponent<Base>::handleCommand (int)
{
}

template <typename Base>
void GUIComponent<Base>::BoundsListener::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Without this test, the bounds that applyBounds sets from the node would be written straight
    // back into it.
    if (owner.isPlacedByGrid())
        owner.writeBoundsBack();
}

template <typename Base>
void GUIComponent<Base>::BoundsListener::componentParentHierarchyChanged (juce::Component&)
{
    // A component that is not showing cannot take the keyboard focus, so a "focus" of true set
    // earlier is acted on here, once the widget has a visible parent.
    if (owner.common.focus && owner.isShowing())
        owner.grabKeyboardFocus();
}

template <typename Base>
void GUIComponent<Base>::applyProperties()
{
    // common is declared before props, so it is already built when the group is constructed and
    // can be filled from then on.
    applyCommonWidgetProperties (props, common);
}

template <typename Base>
void GUIComponent<Base>::objectNameChanged()
{
    this->setComponentID (common.objectName);
}

template <typename Base>
void GUIComponent<Base>::opacityChanged()
{
    this->setAlpha (common.opacity);
}

template <typename Base>
void GUIComponent<Base>::scaleChanged()
{
    applyBounds();
    // The request follows the new transform, so a widget that reloads for its size on screen finds
    // the new scale in place.
    broadcastRefresh (*this);
}

template <typename Base>
void GUIComponent<Base>::boundsChanged()
{
    // The transform must be renewed along with the bounds, because its offset depends on the
    // centre: at scale 1.5, moving x from 0 to 100 changes the offset by -50.
    applyBounds();
}

template <typename Base>
void GUIComponent<Base>::focusChanged()
{
    // The keyboard focus has already moved and the property merely records it. During focusLost
    // another component may hold the focus by now, and giving it away below would take it from
    // that one.
    if (updatingFocus)
        return;

    if (common.focus)
        this->grabKeyboardFocus();
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->giveAwayKeyboardFocus();
}

template <typename Base>
void GUIComponent<Base>::visibleChanged()
{
    this->setVisible (common.visible);
}

template <typename Base>
void GUIComponent<Base>::writeFocusReason (const juce::var& reason)
{
    // Unlike the focus and bounds writes, this one does not compare first, so an unchanged reason
    // is written again.
    if (props.mayWrite (ids::focusReason))
        props.setProperty (ids::focusReason, reason, true);
}

template <typename Base>
void GUIComponent<Base>::writeBoundsBack()
{
    // All four values are read before the first write, so a reaction to writing "x" cannot mix old
    // and new bounds.
    const std::pair<const juce::Identifier&, int> bounds[] = {
        { ids::x, this->getX() },
        { ids::y, this->getY() },
        { ids::width, this->getWidth() },
        { ids::height, this->getHeight() },
    };

    for (const auto& [name, value] : bounds)
        if (props.mayWrite (name))
            props.setPropertyIfChanged (name, value, true);
}

// The member definitions are visible only here, so another Base needs a line in this list and a
// matching extern declaration in the header.
template class GUIComponent<juce::Component>;
template class GUIComponent<juce::ImageComponent>;
template class GUIComponent<juce::Viewport>;
template class GUIComponent<juce::TextButton>;
template class GUIComponent<juce::Slider>;
} // namespace tolvin
