/*
 * Follows the native window of a component by listening to the component and to whatever is its
 * top-level component at the moment. A change in the parent hierarchy moves the listening to the
 * new top-level component and then compares the peer with the one last seen. A move is passed on
 * only when it is the top-level component that moved and a native window is known.
 */
#include "app/window_tracking.h"

namespace tolvin
{
WindowTracking::WindowTracking (juce::Component& componentToTrack, Callback peerChanged, Callback topLevelMoved)
    : onPeerChanged (std::move (peerChanged)), onTopLevelMoved (std::move (topLevelMoved)), component (componentToTrack)
{
    listenToTopLevel();
    if (auto* peer = component.getPeer())
    {
        hasPeer = true;
        peerId = peer->getUniqueID();
    }
    component.addComponentListener (this);
}

WindowTracking::~WindowTracking()
{
    stopListeningToTopLevel();
    component.removeComponentListener (this);
}

void WindowTracking::listenToTopLevel()
{
    topLevel = component.getTopLevelComponent();
    topLevel->addComponentListener (this);
}

void WindowTracking::stopListeningToTopLevel()
{
    // The component is its own top-level component until it has a parent; it stays listened to.
    if (topLevel != nullptr && topLevel != &component)
        topLevel->removeComponentListener (this);
    topLevel = nullptr;
}

void WindowTracking::comparePeer()
{
    auto* peer = component.getPeer();
    const bool peerNow = peer != nullptr;
    if (peerNow == hasPeer && (! peerNow || peer->getUniqueID() == peerId))
        return;

    // Stored before the callback runs, so a hierarchy change raised from inside it compares with
    // the new peer and does not report the same one twice.
    hasPeer = peerNow;
    peerId = peerNow ? peer->getUniqueID() : 0;
    if (onPeerChanged)
        onPeerChanged();
}

void WindowTracking::componentParentHierarchyChanged (juce::Component&)
{
    stopListeningToTopLevel();
    listenToTopLevel();
    comparePeer();
}

void WindowTracking::componentMovedOrResized (juce::Component& moved, bool wasMoved, bool)
{
    if (wasMoved && &moved == topLevel && hasPeer && onTopLevelMoved)
        onTopLevelMoved();
}

void WindowTracking::componentBeingDeleted (juce::Component& deleted)
{
    // A top-level component that goes takes its listener list with it.
    if (&deleted == topLevel)
        topLevel = nullptr;
    else
        stopListeningToTopLevel();
    hasPeer = false;
}
} // namespace tolvin
