/*
 * Applies the shared settings of sliders that run from 0 to 1. The reset and fine-drag functions
 * both take the fine-adjustment keys and should be given the same ones.
 */
#include "gui/normalised_slider.h"

namespace tolvin
{
namespace
{
    const juce::Colour thumbColour { 0xffdddddd };
} // namespace

void prepareNormalisedSlider (juce::Slider& slider)
{
    slider.setRange (0.0, 1.0, 0.0);
    slider.setSliderSnapsToMousePosition (false);
    slider.setColour (juce::Slider::thumbColourId, thumbColour);
}

void applyDoubleClickSettings (juce::Slider& slider, double returnValue, juce::ModifierKeys fineAdjustment)
{
    // Empty modifiers switch JUCE's single-click reset off, so an alt-click can begin a fine drag
    // without resetting the value.
    const auto singleClick = fineAdjustment.isAltDown() ? juce::ModifierKeys() : juce::ModifierKeys::altModifier;
    slider.setDoubleClickReturnValue (true, returnValue, singleClick);
}

void applyFineAdjustmentSettings (juce::Slider& slider, juce::ModifierKeys fineAdjustment)
{
    slider.setVelocityModeParameters (1.0, 1, 0.0, fineAdjustment.getRawFlags() != 0,
                                      static_cast<juce::ModifierKeys::Flags> (fineAdjustment.getRawFlags()));
}
} // namespace tolvin
