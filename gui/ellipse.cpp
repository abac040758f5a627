#include "gui/ellipse.h"

namespace tolvin
{
Ellipse::Ellipse (const DataTree& node) : FilledStrokedPath (node)
{
    // The path never leaves the bounds, so JUCE need not clip to them.
    setPaintingIsUnclipped (true);
    rebuildPath();
}

void Ellipse::buildPath (juce::Path& path, juce::Rectangle<float> bounds)
{
    path.clear();
    path.addEllipse (bounds);
}
} // namespace tolvin
