#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The command message that makes a widget run its refresh (reload its images
    at its current size, for instance). */
inline constexpr int refreshCommandId = 379438;

/** Posts the refresh command to every component of the subtree: each child's
    subtree first, from the last child to the first, then the component
    itself. Posted messages arrive in posting order, so descendants refresh
    before their ancestors; a component deleted before delivery gets nothing.
    Message thread only. */
void broadcastRefresh (juce::Component& component);
} // namespace tolvin
