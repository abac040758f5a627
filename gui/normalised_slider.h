#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
// What the widgets over juce::Slider (Fader and Dial) share: a value from 0 to
// 1 kept in the node's "value", a reset by double-click, and a fine drag while
// the fine-adjustment keys are held. Message thread only.

/** Range 0 to 1 without steps, drags relative to where they start, the thumb colour of the widget set. */
void prepareNormalisedSlider (juce::Slider& slider);

/** Double-click resets the slider to returnValue; so does a single click with
    alt held, unless alt is one of the fine-adjustment keys. */
void applyDoubleClickSettings (juce::Slider& slider, double returnValue, juce::ModifierKeys fineAdjustment);

/** Holding any of the fine-adjustment keys turns a drag into JUCE's
    velocity-sensitive drag (sensitivity 1, threshold 1 pixel, no offset);
    without keys there is no fine drag. */
void applyFineAdjustmentSettings (juce::Slider& slider, juce::ModifierKeys fineAdjustment);
} // namespace tolvin
