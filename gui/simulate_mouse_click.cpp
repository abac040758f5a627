#include "gui/simulate_mouse_click.h"

namespace tolvin
{
void simulateMouseClick (juce::Component& component)
{
    using Source = juce::MouseInputSource;

    const auto centre = component.getLocalBounds().toFloat().getCentre();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(), 1.0f,
                                  Source::defaultOrientation, Source::defaultRotation, Source::defaultTiltX,
                                  Source::defaultTiltY, &component, &component, now, centre, now, 0, false);

    const juce::Component::SafePointer<juce::Component> alive (&component);
    using Handler = void (juce::Component::*) (const juce::MouseEvent&);

    for (const Handler handler : { &juce::Component::mouseEnter, &juce::Component::mouseDown, &juce::Component::mouseUp,
                                   &juce::Component::mouseExit })
    {
        (component.*handler) (event);
        if (alive == nullptr)
            return;
    }
}
} // namespace tolvin
