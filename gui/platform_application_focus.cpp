#include "gui/application_focus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
namespace
{
    bool anyWindowFocused()
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (juce::ComponentPeer::getPeer (i)->isFocused())
                return true;
        return false;
    }
} // namespace

// On X11 JUCE notes whether one of the process's windows holds the input focus,
// which stands for the foreground window being the process's own.
bool isApplicationInForeground()
{
    return juce::Process::isForegroundProcess()
           && (juce::Component::getCurrentlyFocusedComponent() != nullptr || anyWindowFocused());
}
} // namespace tolvin
