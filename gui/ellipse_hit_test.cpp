#include "gui/ellipse_hit_test.h"

#include <algorithm>

namespace tolvin
{
bool ellipseHitTest (juce::Rectangle<int> bounds, int x, int y, int expandX, int expandY)
{
    const int left = bounds.getX() - expandX;
    const int top = bounds.getY() - expandY;
    const int width = std::max (0, bounds.getWidth() + 2 * expandX);
    const int height = std::max (0, bounds.getHeight() + 2 * expandY);

    if (width == 0)
        return x == left && top <= y && y < top + height;
    if (height == 0)
        return y == top && left <= x && x < left + width;

    // The centre is taken at the truncated half size, so an odd size leans left and up.
    const float dx = static_cast<float> (x - width / 2 - left) / (static_cast<float> (width) * 0.5f);
    const float dy = static_cast<float> (y - height / 2 - top) / (static_cast<float> (height) * 0.5f);
    return dx * dx + dy * dy < 1.0f;
}
} // namespace tolvin
