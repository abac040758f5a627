#pragma once

#include "tests/support/gui/mouse_event.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin::test
{
/** A press at from, a drag to to and a release there, with the modifier flags
    held throughout, as the component would hear them. */
inline void dragSlider (juce::Component& slider, juce::Point<float> from, juce::Point<float> to, int modifierFlags = 0)
{
    slider.mouseDown (mouseEvent (slider, from, modifierFlags, from));
    slider.mouseDrag (mouseEvent (slider, to, modifierFlags, from));
    slider.mouseUp (mouseEvent (slider, to, modifierFlags, from));
}
} // namespace tolvin::test
