#pragma once

#include "foundation/data_tree.h"
#include "gui/common_widget_properties.h"
#include "gui/hit_testable.h"
#include "scripting/lua_callback_source.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace tolvin
{
/** A JUCE component of class Base that lives on a data-tree node: the widget
    side of one Lua object.

    It reads the common properties (name, opacity, scale, bounds, focus,
    visibility, hit-test mode, cursor) from the node through its property group
    and follows their changes; writes its focus state, and for a widget placed
    by a grid its bounds, back into the node; reports mouse enter, exit, down,
    drag and up to the Lua object's "broadcastChange"; and answers hit tests by
    its hit-test mode (natural: the HitTestable part; custom: the Lua member
    "hitTest"; all; none).

    Base is one of juce::Component, juce::ImageComponent, juce::Viewport,
    juce::TextButton and juce::Slider (compiled once, in gui_component.cpp).
    A widget class derives from an instantiation, may override naturalHitTest,
    refresh and handleCommand, and reads its own properties through a second
    PropGroup of its own on getNode().

    Until a connector fills the callback source, nothing calls Lua: events are
    dropped and custom hit tests answer true. Message thread only. */
template <typename Base>
class GUIComponent : public Base, public HitTestable, public LuaRuntime::LuaCallbackSource
{
public:
    using CommonPropGroup = PropGroup<GUIComponent>;

    /** Builds Base from baseArgs, binds the common properties to the node (which
        may be null) and applies them: component id, visibility, opacity, then
        transform and bounds. The focus property takes effect when the widget is
        first showing after a change of its parent hierarchy. */
    template <typename... BaseArgs>
    explicit GUIComponent (const DataTree& node, BaseArgs&&... baseArgs)
        : Base (std::forward<BaseArgs> (baseArgs)...), props (node, *this), boundsListener (*this)
    {
        this->addComponentListener (&boundsListener);
        this->setComponentID (common.objectName);
        this->setVisible (common.visible);
        this->setAlpha (common.opacity);
        applyBounds();
    }

    /** Stops listening to itself first, then lets the group leave the node. */
    ~GUIComponent() override;

    /** The widget's node (a null tree when it was made without one). */
    const DataTree& getNode() const noexcept { return props.getTree(); }

    /** The common property values as last read from the node. */
    const CommonWidgetProperties& getCommonProperties() const noexcept { return common; }

    /** Sets the transform for "scale" (about the centre of the requested
        bounds; the identity within 0.001 of 1), then, unless the widget is
        placed by a grid, the bounds from "x", "y", "width" and "height". */
    void applyBounds();

    /** Whether the node has "gridRow" or "gridColumn", whatever their values:
        the parent's grid then gives the bounds, and they are written back. */
    bool isPlacedByGrid() const;

    /** Writes "focus" when it differs, the group notified too, without the
        write moving the keyboard focus. */
    void writeFocusState (bool hasFocus);

    // The Base operations replaced for every widget.

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    /** By the hit-test mode; Base's own test is not asked. */
    bool hitTest (int x, int y) override;
    /** The cursor of "mouseCursor", whatever Base would show. */
    juce::MouseCursor getMouseCursor() override;
    /** Writes "focusReason" ("mouse", "tab", "direct" or "unknown"), then "focus" true. */
    void focusGained (juce::Component::FocusChangeType cause) override;
    /** Clears "focusReason", then writes "focus" false. */
    void focusLost (juce::Component::FocusChangeType cause) override;
    /** Writes "focus": whether this widget or one below it has the keyboard focus. */
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;
    /** The refresh command runs refresh; any other id goes to handleCommand. */
    void handleCommandMessage (int commandId) override;
    /** Brings the modal components to the front, the topmost taking the
        keyboard focus, without an alert sound. */
    void inputAttemptWhenModal() override;

    /** Reloads what depends on the widget's size (images, say); posted to a
        whole subtree by broadcastRefresh, for instance after "scale" changed.
        Does nothing here. */
    virtual void refresh();

    /** Receives every command message but the refresh command (the click
        command of a juce::Button among them). Does nothing here. */
    virtual void handleCommand (int commandId);

protected:
    /** The group of the common properties, for writes into the node
        (setPropertyIfChanged) and for asking what it is applying. */
    CommonPropGroup& getCommonPropGroup() noexcept { return props; }

private:
    /** Writes the bounds of a grid-placed widget back and grabs the keyboard
        focus for "focus" once the widget is showing. */
    class BoundsListener : public juce::ComponentListener
    {
    public:
        explicit BoundsListener (GUIComponent& ownerToServe) : owner (ownerToServe) {}

        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentParentHierarchyChanged (juce::Component&) override;

    private:
        GUIComponent& owner;
    };

    friend class PropGroup<GUIComponent>;
    friend void applyCommonWidgetProperties<GUIComponent> (CommonPropGroup&, CommonWidgetProperties&);

    void applyProperties();

    // Reactions to live changes of the common properties.
    void objectNameChanged();
    void opacityChanged();
    void scaleChanged();
    void boundsChanged();
    void focusChanged();
    void visibleChanged();

    void writeFocusReason (const juce::var& reason);
    void writeBoundsBack();

    // Set while the widget writes "focus" itself, so that the change does not move the focus.
    bool updatingFocus = false;
    CommonWidgetProperties common;
    CommonPropGroup props;
    BoundsListener boundsListener;

    JUCE_DECLARE_NON_COPYABLE (GUIComponent)
};

extern template class GUIComponent<juce::Component>;
extern template class GUIComponent<juce::ImageComponent>;
extern template class GUIComponent<juce::Viewport>;
extern template class GUIComponent<juce::TextButton>;
extern template class GUIComponent<juce::Slider>;
} // namespace tolvin
