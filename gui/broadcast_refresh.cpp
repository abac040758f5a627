/*
 * Recurses through a component tree and queues one refresh command for each component it visits.
 */
#include "gui/broadcast_refresh.h"

namespace tolvin
{
void broadcastRefresh (juce::Component& component)
{
    for (int i = component.getNumChildComponents(); --i >= 0;)
        broadcastRefresh (*component.getChildComponent (i));

    component.postCommandMessage (refreshCommandId);
}
} // namespace tolvin
