#include "gui/parent_window_watcher.h"

namespace tolvin
{
namespace
{
    constexpr int settleMilliseconds = 350;
} // namespace

ParentWindowWatcher::ParentWindowWatcher (juce::Component& windowToWatch, PopupMouseManager::Listener& listenerToTell)
    : window (&windowToWatch), listener (listenerToTell)
{
    windowToWatch.addComponentListener (this);
}

ParentWindowWatcher::~ParentWindowWatcher()
{
    stopTimer();
    if (auto* watched = window.getComponent())
        watched->removeComponentListener (this);
}

// The listener may close its pop-up and so delete the watcher: it is told last.
void ParentWindowWatcher::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (moving)
        return;

    moving = true;
    startTimer (settleMilliseconds);
    listener.mouseStateChanged (PopupMouseState::mouseDownOutside);
}

void ParentWindowWatcher::timerCallback()
{
    moving = false;
    stopTimer();
    listener.mouseStateChanged (PopupMouseState::mouseUpOutside);
}
} // namespace tolvin
