#pragma once

#include "gui/popup_mouse_manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** Tells an open pop-up that the window it hangs from moves or is resized, as
    if the mouse had been pressed outside the pop-up at the first move
    (mouseDownOutside) and released 350 ms later (mouseUpOutside). Moves
    during those 350 ms add nothing; a move after them starts a new pair.
    Message thread only. */
class ParentWindowWatcher : private juce::ComponentListener, private juce::Timer
{
public:
    /** Watches the window (the pop-up's top-level component) for the listener,
        which must outlive the watcher. */
    ParentWindowWatcher (juce::Component& window, PopupMouseManager::Listener& listener);
    /** Stops watching the window if it still exists. */
    ~ParentWindowWatcher() override;

    /** The end of the 350 ms after a first move. */
    void timerCallback() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::Component::SafePointer<juce::Component> window;
    PopupMouseManager::Listener& listener;
    // Set from a first move until the timer fires.
    bool moving = false;

    JUCE_DECLARE_NON_COPYABLE (ParentWindowWatcher)
};
} // namespace tolvin
