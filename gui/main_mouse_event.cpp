/*
 * Builds a mouse event for a component from a few chosen fields, filling in the rest with the main
 * mouse source and JUCE's defaults.
 */
#include "gui/main_mouse_event.h"

namespace tolvin
{
juce::MouseEvent makeMainMouseEvent (juce::Component& component, const MainMouseEventFields& fields)
{
    using Source = juce::MouseInputSource;
    // One clock reading serves as both event time and button-down time, so the press has a length
    // of zero.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             fields.position,
             fields.modifiers,
             fields.pressure,
             Source::defaultOrientation,
             Source::defaultRotation,
             Source::defaultTiltX,
             Source::defaultTiltY,
             &component,
             &component,
             now,
             fields.downPosition,
             now,
             fields.numberOfClicks,
             fields.dragged };
}
} // namespace tolvin
