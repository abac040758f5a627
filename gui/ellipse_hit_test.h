#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvin
{
/** Whether the point lies inside the ellipse inscribed in the bounds widened by
    expandX and expandY on each side. A widened width or height of 0 leaves a
    line of points (left edge or top edge) that hit. */
bool ellipseHitTest (juce::Rectangle<int> bounds, int x, int y, int expandX, int expandY);
} // namespace tolvin
