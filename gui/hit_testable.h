#pragma once

namespace tolvin
{
/** The shape test of a widget, asked when its hit-test mode is natural. */
class HitTestable
{
public:
    virtual ~HitTestable() = default;

    /** Whether the point (in the widget's own coordinates) lies on the widget,
        its area widened by expandX and expandY pixels on each side. Every point
        hits unless the widget has a shape of its own. */
    virtual bool naturalHitTest ([[maybe_unused]] int x, [[maybe_unused]] int y, [[maybe_unused]] int expandX,
                                 [[maybe_unused]] int expandY)
    {
        return true;
    }
};
} // namespace tolvin
