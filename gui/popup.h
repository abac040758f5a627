#pragma once

#include "foundation/async_call.h"
#include "gui/async_deleter.h"
#include "gui/gui_component.h"
#include "gui/gui_component_creators.h"
#include "gui/parent_window_watcher.h"
#include "gui/popup_content_component.h"
#include "gui/popup_mouse_manager.h"
#include "gui/prop_group.h"

#include <functional>
#include <memory>

namespace tolvin
{
class LuaCallbackConnector;
class ProjectResources;

/** Shows a pop-up's window once its bounds are set (showPopupWindow for every pop-up the factory makes). */
using PopupShowFunction = std::function<void (juce::Component&)>;

/** The anchor of a floating window: the component of a node of type "Popup".
    It sits where the node is, draws nothing and lets every click through.
    When "open" becomes true it builds the widget of its one content child,
    asks its Lua object's "position" where the window goes (given the monitor,
    its own screen rectangle, the mouse and the content's size) and shows the
    window there, always on top; when "open" becomes false it closes the
    window, closing the pop-ups inside it too.

    While it is open, the shared PopupMouseManager tells it where the mouse
    goes outside it, and a ParentWindowWatcher that the window it hangs from
    moves; each time its Lua object's "dismiss" decides whether it closes (a
    broken "dismiss" closes it). It also closes when the application has been
    out of the foreground for more than 250 ms. A "position" that gives no
    place opens nothing and puts "open" back to false.

    The resources, connector and deleter must outlive the pop-up; closed
    windows go to the deleter. Message thread only. */
class Popup final : public GUIComponent<juce::Component>, public PopupMouseManager::Listener, private juce::AsyncUpdater
{
public:
    /** Reads the node; an "open" already true opens the window on a later turn
        of the message loop, once the anchor has its place. */
    Popup (const DataTree& node, ProjectResources& resources, LuaCallbackConnector& connector,
           AsyncDeleter<juce::Component>& deleter, PopupShowFunction show);
    /** Leaves the manager and deletes the window at once. */
    ~Popup() override;

    /** The open window (shown, or left hidden by a failed "position"), or null. */
    PopupContentComponent* getContentWindow() const noexcept { return contentWindow.get(); }

    /** Never hit: clicks go to what lies below the anchor. */
    bool hitTest (int x, int y) override;

    /** Closes the pop-up. */
    void applicationLostFocus() override;
    /** Asks "dismiss" with the state's name and closes when it says so (or is broken). */
    void mouseStateChanged (PopupMouseState state) override;
    /** Brings the window to the front with the keyboard focus. */
    void becameTopmost() override;

private:
    friend class PropGroup<Popup>;

    void applyProperties();
    void handleAsyncUpdate() override;

    void openWindow();
    /** Places the new window by "position" and shows it; false when "position" gives no place. */
    bool placeAndShow (PopupContentComponent& window, juce::Rectangle<int> anchor, juce::Point<int> mouse, float scale);
    void closeWindow();
    /** Writes "open" with the group notified too, unless the group is applying "open". */
    void writeOpen (bool shouldBeOpen);

    bool open = false;
    PropGroup<Popup> popupProperties;
    PopupMouseManager::Share manager;
    ProjectResources& resources;
    LuaCallbackConnector& connector;
    AsyncDeleter<juce::Component>& deleter;
    PopupShowFunction show;
    AsyncCallQueue queue { *this };
    std::unique_ptr<PopupContentComponent> contentWindow;
    std::unique_ptr<ParentWindowWatcher> watcher;
    // Counts the windows shown, so that a registration queued for a closed one is dropped.
    int shownWindows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Popup)
};

/** The element factory's creator of a "Popup" node's widget, which it hands showPopupWindow. */
std::unique_ptr<juce::Component> createPopup (const GUIComponentArguments& arguments);
} // namespace tolvin
