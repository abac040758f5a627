#include "gui/popup_towards_region.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    // How far the anchor is shrunk on each side, and the length it needs for that.
    constexpr int anchorInset = 2;
    constexpr int shortestShrunkSide = 8;
    // The widest window of the content's edge that the triangle aims at.
    constexpr int windowLength = 50;
    // How far the apex lies behind the mouse and the base reaches beyond the window.
    constexpr int triangleMargin = 6;

    /** The start of a window of length within [start, start + extent), centred,
        then moved so that it holds the mouse coordinate. All divisions are integer. */
    int windowStart (int start, int extent, int length, int mouse)
    {
        auto result = start + (extent - length) / 2;
        if (result > mouse)
            result = mouse;
        if (result + length < mouse)
            result = mouse - length;
        return result;
    }

    void shrinkSide (int& start, int& length)
    {
        if (length > shortestShrunkSide)
        {
            start += anchorInset;
            length -= 2 * anchorInset;
        }
    }

    void addTriangle (juce::Path& path, juce::Point<int> apex, juce::Point<int> a, juce::Point<int> b)
    {
        path.addTriangle (apex.toFloat(), a.toFloat(), b.toFloat());
    }
} // namespace

juce::Path makeTowardsRegion (juce::Point<int> mouse, juce::Rectangle<int> anchor, juce::Rectangle<int> content)
{
    juce::Path region;

    auto x = anchor.getX(), y = anchor.getY(), width = anchor.getWidth(), height = anchor.getHeight();
    shrinkSide (x, width);
    shrinkSide (y, height);
    region.addRectangle (juce::Rectangle<int> (x, y, width, height).toFloat());

    const auto mx = mouse.x, my = mouse.y;
    const auto left = content.getX(), right = content.getRight();
    const auto top = content.getY(), bottom = content.getBottom();

    if (mx < left || mx > right)
    {
        const auto length = std::min (content.getHeight(), windowLength);
        const auto y0 = windowStart (top, content.getHeight(), length, my);
        const auto toRight = mx < left;
        const auto edge = toRight ? left : right;
        addTriangle (region, { toRight ? mx - triangleMargin : mx + triangleMargin, my }, { edge, y0 - triangleMargin },
                     { edge, y0 + length + triangleMargin });
    }
    else if (bottom < my || top > my)
    {
        const auto length = std::min (content.getWidth(), windowLength);
        const auto x0 = windowStart (left, content.getWidth(), length, mx);
        const auto above = bottom < my;
        const auto edge = above ? bottom : top;
        addTriangle (region, { mx, above ? my + triangleMargin : my - triangleMargin }, { x0 - triangleMargin, edge },
                     { x0 + length + triangleMargin, edge });
    }

    return region;
}
} // namespace tolvin
