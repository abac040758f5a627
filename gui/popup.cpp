/*
 * Turns the "open" property into a floating window and back. openWindow builds the content, lets
 * placeAndShow ask Lua for a place, then queues the registration with the mouse manager and starts
 * the window watcher. Their reports come in through mouseStateChanged, which asks Lua whether to
 * close; closing is done by writing "open" as false, and the property group then runs closeWindow.
 * Lua may open or close pop-ups during these steps, so closeWindow first takes the window out of
 * its member, and queued work looks at the state again before acting.
 */
#include "gui/popup.h"

#include "foundation/array_map.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/create_gui_component.h"
#include "gui/main_mouse_event.h"
#include "gui/popup_towards_region.h"
#include "gui/single_child_container.h"
#include "gui/widget_lua_callbacks.h"

#include <vector>

namespace tolvin
{
namespace
{
    constexpr const char* containerType = "Popup";

    namespace defaults
    {
        constexpr bool open = false;
    } // namespace defaults

    /** The components of the tree below root and root itself, children before
        their parent, held weakly: what is done to one may delete others. */
    std::vector<juce::Component::SafePointer<juce::Component>> childrenFirst (juce::Component& root)
    {
        std::vector<juce::Component::SafePointer<juce::Component>> result;
        const auto visit = [&result] (auto& self, juce::Component& component) -> void
        {
            // A parent is added after this loop, which gives the order: a root with children A
            // (holding A1) and B yields A1, A, B, root. The lambda gets itself as self because it
            // cannot name itself.
            for (auto* child : component.getChildren())
                self (self, *child);
            result.emplace_back (&component);
        };
        visit (visit, root);
        return result;
    }

    /** The table handed to "position"; every size is in global screen coordinates. */
    juce::var makePositionInfo (juce::Rectangle<int> anchor, juce::Point<int> mouse, juce::Point<int> contentSize,
                                float scale)
    {
        // With no display the pointer is null and Lua sees a monitor of 0 by 0. The user area
        // leaves out space the desktop reserves, such as task bars.
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (anchor);
        const auto monitor = display != nullptr ? display->userArea : juce::Rectangle<int>();

        var::ArrayMap info;
        auto& named = info.named;
        named.set ("monitorWidth", monitor.getWidth());
        named.set ("monitorHeight", monitor.getHeight());
        named.set ("anchorX", anchor.getX());
        named.set ("anchorY", anchor.getY());
        named.set ("anchorWidth", anchor.getWidth());
        named.set ("anchorHeight", anchor.getHeight());
        named.set ("mouseX", mouse.x);
        named.set ("mouseY", mouse.y);
        named.set ("contentWidth", contentSize.x);
        named.set ("contentHeight", contentSize.y);
        named.set ("scaleFactor", static_cast<double> (scale));
        return var::ArrayMap::clone (info);
    }
} // namespace

Popup::Popup (const DataTree& node, ProjectResources& resourcesToUse, LuaCallbackConnector& connectorToUse,
              AsyncDeleter<juce::Component>& deleterToUse, PopupShowFunction showToUse)
    : GUIComponent (node), popupProperties (node, *this), resources (resourcesToUse), connector (connectorToUse),
      deleter (deleterToUse), show (std::move (showToUse))
{
    if (open)
        queue.post (
            [this]
            {
                // By the time this runs, "open" may have gone back to false, or a change of it may
                // have opened the window already; a second window would replace the first.
                if (open && contentWindow == nullptr)
                    openWindow();
            });
}

Popup::~Popup()
{
    // The manager and the watcher refer to this object, so both go before the window. Pop-ups
    // inside the window die with it and leave the manager in their own destructors. Lua hears
    // nothing of this closing, unlike in closeWindow.
    manager->removeListener (*this);
    watcher.reset();
    contentWindow.reset();
}

void Popup::applyProperties()
{
    using Group = PropGroup<Popup>;
    // One static description serves every pop-up, so the callback captures nothing and gets the
    // pop-up as its argument.
    static const Group::Prop<bool> openProp { ids::open, &defaults::open,
                                              [] (Popup& popup)
                                              {
                                                  if (popup.open)
                                                      popup.openWindow();
                                                  else
                                                      popup.closeWindow();
                                              } };
    popupProperties.apply (open, openProp);
}

void Popup::handleAsyncUpdate()
{
    queue.runPending();
}

bool Popup::hitTest (int, int)
{
    return false;
}

void Popup::openWindow()
{
    // Building the content on Windows would first take the DPI awareness of
    // the anchor's window; Linux has no such setting.
    const auto contentNode = firstContentChild (getNode());
    if (! contentNode.isValid())
    {
        luaError ("'Popup' has no child object describing its contents.");
        return;
    }
    warnExtraChildren (getNode(), containerType);
    warnGridPropertiesOnChild (contentNode, containerType);

    auto content = createGUIComponent (contentNode, resources, connector, deleter);
    // Not fatal: the window accepts null content and opens empty, with a content size of 0 by 0
    // handed to "position".
    if (content == nullptr)
        luaError ("'Popup' could not create child object of type: '{}'", contentNode.getType().toString());

    const auto scale = getApproximateScaleFactorForComponent (this);
    contentWindow = std::make_unique<PopupContentComponent> (std::move (content), scale);

    // Read once, so that the towards region built later starts from the mouse position at opening,
    // not from where the mouse is when the queue runs.
    const auto anchor = getScreenBounds();
    const auto mouse = juce::Desktop::getMousePosition();
    if (! placeAndShow (*contentWindow, anchor, mouse, scale))
    {
        // Put back, so that the script's next "open = true" tries again; once
        // the change that opened it is over, so that its writer hears of it.
        deleter.deleteAsync (std::move (contentWindow));
        queue.post ([this] { writeOpen (false); });
        return;
    }

    // Registered once the event that opened the pop-up is over, so that its
    // own release does not count as outside.
    const auto shown = ++shownWindows;
    queue.post (
        [this, shown, anchor, mouse]
        {
            // If the pop-up closes and reopens before the queue runs, the first call holds 1 while
            // the counter is 2 and drops out, and the second registers. A close without reopening
            // leaves the counter alone, which the null test catches.
            if (shown != shownWindows || contentWindow == nullptr)
                return;
            const auto content = contentWindow->getScreenBounds();
            manager->addPopup (*this, content, makeTowardsRegion (mouse, anchor, content));
        });

    watcher = std::make_unique<ParentWindowWatcher> (*getTopLevelComponent(), *this);
}

bool Popup::placeAndShow (PopupContentComponent& window, juce::Rectangle<int> anchor, juce::Point<int> mouse,
                          float scale)
{
    // Lua works in screen units, the window in its own units, which are drawn enlarged by the
    // scale. At scale 1.5 a content width of 200 reaches Lua as 300, and an x of 450 from Lua
    // becomes 300 in setBounds.
    const auto scaled = [scale] (int length) { return juce::roundToInt (static_cast<float> (length) * scale); };
    const auto unscaled = [scale] (int length) { return juce::roundToInt (static_cast<float> (length) / scale); };

    const juce::Point<int> contentSize { scaled (window.getWidth()), scaled (window.getHeight()) };
    const auto placement = findPopupPlacement (*this, makePositionInfo (anchor, mouse, contentSize, scale));
    if (! placement)
        return false;

    // A width or height that Lua left out falls back to the scaled content size, so 200 goes to
    // 300 and back to 200. The bounds are set before showing, so the window first appears in its
    // place.
    window.setBounds (unscaled (placement->x), unscaled (placement->y),
                      unscaled (placement->width.value_or (contentSize.x)),
                      unscaled (placement->height.value_or (contentSize.y)));
    show (window);
    return true;
}

void Popup::closeWindow()
{
    // Both calls do nothing when nothing is open. Leaving the manager while topmost hands the
    // front and the keyboard focus to the pop-up below.
    watcher.reset();
    manager->removeListener (*this);
    if (contentWindow == nullptr)
        return;

    // Forgotten first: what the steps below tell Lua may open or close pop-ups again.
    std::unique_ptr<juce::Component> window = std::move (contentWindow);
    window->setVisible (false);
    window->exitModalState (0);

    // Listed before Lua is told anything, since its callbacks may delete components. A deleted one
    // reads as null, which the casts below pass over.
    const auto components = childrenFirst (*window);
    for (const auto& component : components)
        if (dynamic_cast<LuaRuntime::LuaCallbackSource*> (component.getComponent()) != nullptr)
            component->mouseExit (makeMainMouseEvent (*component)); // as a window closing under the mouse gives it
    // A nested pop-up's window is on the desktop, not in this tree; only its anchor is. Writing
    // its "open" closes that window, which in turn closes the pop-ups inside it.
    for (const auto& component : components)
        if (auto* inner = dynamic_cast<Popup*> (component.getComponent()))
            inner->writeOpen (false);

    // Deleted later because the close may come from a widget in this very window whose code is
    // still running.
    deleter.deleteAsync (std::move (window));
}

void Popup::writeOpen (bool shouldBeOpen)
{
    // A write made while "open" is being applied can be dropped here, which is why openWindow
    // posts its write after a failed placement.
    if (popupProperties.isApplying (ids::open) && ! popupProperties.isForcingUpdate())
        return;
    popupProperties.setPropertyIfChanged (ids::open, shouldBeOpen, true);
}

void Popup::applicationLostFocus()
{
    writeOpen (false);
}

void Popup::mouseStateChanged (PopupMouseState state)
{
    if (popupShouldClose (*this, actionName (state)))
        writeOpen (false);
}

void Popup::becameTopmost()
{
    if (contentWindow == nullptr)
        return;
    // There is no peer while the window is not on the desktop, which depends on the show function.
    if (auto* peer = contentWindow->getPeer())
        peer->toFront (true);
    contentWindow->grabKeyboardFocus();
}

std::unique_ptr<juce::Component> createPopup (const GUIComponentArguments& arguments)
{
    PopupShowFunction show = showPopupWindow;
    return makeConnectedWidget<Popup> (arguments, arguments.resources, arguments.connector, arguments.deleter, show);
}
} // namespace tolvin
