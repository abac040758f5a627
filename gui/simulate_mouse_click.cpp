/*
 * Calls the component's mouse handlers directly through member pointers, which still reach its
 * overrides, so neither hit testing nor attached mouse listeners take part.
 */
#include "gui/simulate_mouse_click.h"

#include "gui/main_mouse_event.h"

namespace tolvin
{
void simulateMouseClick (juce::Component& component)
{
    const auto centre = component.getLocalBounds().toFloat().getCentre();
    const auto event = makeMainMouseEvent (component, { .position = centre, .pressure = 1.0f, .downPosition = centre });

    const juce::Component::SafePointer<juce::Component> alive (&component);
    using Handler = void (juce::Component::*) (const juce::MouseEvent&);

    for (const Handler handler : { &juce::Component::mouseEnter, &juce::Component::mouseDown, &juce::Component::mouseUp,
                                   &juce::Component::mouseExit })
    {
        (component.*handler) (event);
        // A click may close and delete its own component; the next call would then use a dangling
        // reference.
        if (alive == nullptr)
            return;
    }
}
} // namespace tolvin
