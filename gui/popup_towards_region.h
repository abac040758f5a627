#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin
{
/** The area in which the mouse still counts as heading for a pop-up that just
    opened, in global screen coordinates: the anchor, shrunk by 2 pixels on
    each side of a length above 8, and a separate triangle from just behind the
    mouse to a window of at most 50 pixels (plus 6 on each side) on the
    content's nearest edge. Without a triangle when the mouse lies inside the
    content. */
juce::Path makeTowardsRegion (juce::Point<int> mouse, juce::Rectangle<int> anchor, juce::Rectangle<int> content);
} // namespace tolvin
