#pragma once

#include "foundation/unique_function.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace tolvin
{
/** Follows the top-level window of a component: tells when the component comes
    to have a native window, loses it or gets another one, and when that window
    moves, so that its owner can fit itself to the display the window is on.
    Message thread only. Not copyable. */
class WindowTracking : private juce::ComponentListener
{
public:
    using Callback = UniqueFunction<void()>;

    /** Starts listening to the component and its top-level component at once,
        taking the current native window as known (nothing is called for it).
        The component must outlive the tracking. */
    WindowTracking (juce::Component& component, Callback onPeerChanged, Callback onTopLevelMoved);
    ~WindowTracking() override;

private:
    void componentMovedOrResized (juce::Component& moved, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& changed) override;
    void componentBeingDeleted (juce::Component& deleted) override;

    void listenToTopLevel();
    void stopListeningToTopLevel();
    /** Calls onPeerChanged when the native window is not the one last seen. */
    void comparePeer();

    Callback onPeerChanged;
    Callback onTopLevelMoved;
    juce::Component& component;
    juce::Component* topLevel = nullptr;
    // The native window last seen: whether there is one and, when there is, its unique id.
    std::uint32_t peerId = 0;
    bool hasPeer = false;

    JUCE_DECLARE_NON_COPYABLE (WindowTracking)
};
} // namespace tolvin
