#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** What a made-up mouse event carries besides its component. */
struct MainMouseEventFields
{
    juce::Point<float> position {};
    juce::ModifierKeys modifiers {};
    float pressure = juce::MouseInputSource::defaultPressure;
    /** Where the button went down. */
    juce::Point<float> downPosition {};
    int numberOfClicks = 0;
    /** Whether the mouse moved since the button went down. */
    bool dragged = false;
};

/** A mouse event on the component (as its event and original component) from
    the main mouse source, with the fields, the default orientation, rotation
    and tilt, and now as both its time and its button's down time: what code
    hands a component's own handlers where JUCE would. Message thread only. */
juce::MouseEvent makeMainMouseEvent (juce::Component& component, const MainMouseEventFields& fields = {});
} // namespace tolvin
