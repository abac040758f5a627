/*
 * Calls a target's mouse handler directly with an event rebuilt in the target's own coordinates.
 * Each method gets that event from relativeTo; only a release is first tested against the target's
 * rectangle. No state is kept between calls.
 */
#include "gui/synthetic_mouse_forwarder.h"

namespace tolvin
{
namespace
{
    /** The event at the screen position, as the target would have received it. The
        event's own component is not asked: it may have gone since. */
    juce::MouseEvent relativeTo (const juce::MouseEvent& event, juce::Point<int> screenPosition,
                                 juce::Component& target)
    {
        // A null source means screen coordinates: for an untransformed target at (100, 50) the
        // screen point (130, 60) becomes (30, 10).
        const auto position = target.getLocalPoint (nullptr, screenPosition.toFloat());
        // The position also serves as the mouse-down position, so the handler sees no drag
        // distance; press time, click count and dragged flag stay the received event's.
        return { event.source,
                 position,
                 event.mods,
                 event.pressure,
                 event.orientation,
                 event.rotation,
                 event.tiltX,
                 event.tiltY,
                 &target,
                 &target,
                 event.eventTime,
                 position,
                 event.mouseDownTime,
                 event.getNumberOfClicks(),
                 event.mouseWasDraggedSinceMouseDown() };
    }
} // namespace

void SyntheticMouseForwarder::mouseUp (const juce::MouseEvent& event, juce::Point<int> screenPosition,
                                       juce::Component& target)
{
    // The right and bottom edges are outside: a target at x = 100 with width 50 takes a release at
    // 149, not at 150.
    if (target.getScreenBounds().contains (screenPosition))
        target.mouseUp (relativeTo (event, screenPosition, target));
}

void SyntheticMouseForwarder::mouseEnter (const juce::MouseEvent& event, juce::Point<int> screenPosition,
                                          juce::Component& target)
{
    target.mouseEnter (relativeTo (event, screenPosition, target));
}

void SyntheticMouseForwarder::mouseExit (const juce::MouseEvent& event, juce::Point<int> screenPosition,
                                         juce::Component& target)
{
    target.mouseExit (relativeTo (event, screenPosition, target));
}
} // namespace tolvin
