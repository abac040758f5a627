#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** Puts the native window on top of the others, as keeping it on top for a
    moment would. Nothing else changes: a minimised window stays minimised and
    no keyboard focus is asked for. JUCE's own always-on-top does nothing on
    Linux, hence this. Message thread. */
void raiseWithoutFocus (juce::ComponentPeer& peer);
} // namespace tolvin
