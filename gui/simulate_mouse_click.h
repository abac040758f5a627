#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** Sends the component's own mouse enter, down, up and exit handlers, in this
    order, one event at its centre from the main mouse source (no button or
    modifier, pressure 1, no clicks counted); stops as soon as one of them has
    deleted the component. Message thread only. */
void simulateMouseClick (juce::Component& component);
} // namespace tolvin
