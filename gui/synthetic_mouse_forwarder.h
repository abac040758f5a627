#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** Takes mouse events that JUCE did not deliver to a component itself (it was
    blocked by a modal pop-up, or a drag began elsewhere) and hands them on.
    Each gets the event as received, its position in global screen coordinates
    and the component meant. Message thread only. */
class SyntheticMouseReceiver
{
public:
    virtual ~SyntheticMouseReceiver() = default;

    virtual void mouseUp (const juce::MouseEvent& event, juce::Point<int> screenPosition, juce::Component& target) = 0;
    virtual void mouseEnter (const juce::MouseEvent& event, juce::Point<int> screenPosition,
                             juce::Component& target) = 0;
    virtual void mouseExit (const juce::MouseEvent& event, juce::Point<int> screenPosition,
                            juce::Component& target) = 0;
};

/** Calls the target's own handler with the event moved into the target's
    coordinates: a release only when it lies on the target's screen rectangle,
    entering and leaving always. */
class SyntheticMouseForwarder final : public SyntheticMouseReceiver
{
public:
    void mouseUp (const juce::MouseEvent& event, juce::Point<int> screenPosition, juce::Component& target) override;
    void mouseEnter (const juce::MouseEvent& event, juce::Point<int> screenPosition, juce::Component& target) override;
    void mouseExit (const juce::MouseEvent& event, juce::Point<int> screenPosition, juce::Component& target) override;
};
} // namespace tolvin
