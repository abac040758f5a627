/*
 * Draws a rectangle in one of two ways, chosen by hasRoundedCorner(). With a rounded corner,
 * painting and hit testing go through the base class and its path, which a changed property
 * rebuilds; without one the path stays empty and both work on the component's bounds. paint(),
 * buildPath() and naturalHitTest() must therefore keep asking the same question.
 */
#include "gui/rectangle.h"

#include "foundation/identifiers.h"

namespace tolvin
{
namespace
{
    namespace defaults
    {
        // Prop keeps a pointer to its default, so these need static storage. A node without these
        // properties gets all four corners rounded by 4.
        constexpr double cornerRadius = 4.0;
        constexpr bool curve = true;
    } // namespace defaults
} // namespace

Rectangle::Rectangle (const DataTree& node) : FilledStrokedPath (node), rectangleProperties (node, *this)
{
    setPaintingIsUnclipped (true);
    // The first read runs no on-change action, so the path is built here, once the members hold
    // their values.
    rebuildPath();
}

Rectangle::~Rectangle() = default;

void Rectangle::applyProperties()
{
    // Built once: the pass runs for every property change below the shape too.
    using Group = PropGroup<Rectangle>;
    const auto onChange = [] (Rectangle& shape) { shape.rebuildPath(); };
    static const Group::Prop<double> cornerRadiusProp { ids::cornerRadius, &defaults::cornerRadius, onChange };
    static const Group::Prop<bool> curveTopLeftProp { ids::curveTopLeft, &defaults::curve, onChange };
    static const Group::Prop<bool> curveTopRightProp { ids::curveTopRight, &defaults::curve, onChange };
    static const Group::Prop<bool> curveBottomLeftProp { ids::curveBottomLeft, &defaults::curve, onChange };
    static const Group::Prop<bool> curveBottomRightProp { ids::curveBottomRight, &defaults::curve, onChange };

    rectangleProperties.apply (cornerRadius, cornerRadiusProp);
    rectangleProperties.apply (curveTopLeft, curveTopLeftProp);
    rectangleProperties.apply (curveTopRight, curveTopRightProp);
    rectangleProperties.apply (curveBottomLeft, curveBottomLeftProp);
    rectangleProperties.apply (curveBottomRight, curveBottomRightProp);
}

bool Rectangle::hasRoundedCorner() const noexcept
{
    // A negative radius is not limited by its property and counts as no rounding.
    return cornerRadius > 0.0 && (curveTopLeft || curveTopRight || curveBottomLeft || curveBottomRight);
}

void Rectangle::buildPath (juce::Path& path, juce::Rectangle<float> bounds)
{
    path.clear();
    if (! hasRoundedCorner())
        return;

    const auto radius = static_cast<float> (cornerRadius);
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), radius, radius,
                              curveTopLeft, curveTopRight, curveBottomLeft, curveBottomRight);
}

void Rectangle::paint (juce::Graphics& g)
{
    if (hasRoundedCorner())
    {
        FilledStrokedPath::paint (g);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    selectFill (g);
    g.fillRect (bounds);

    if (isStrokeVisible())
    {
        // Setting the colour replaces the current fill, so it has to follow fillRect.
        g.setColour (getStrokeColour());
        g.drawRect (bounds, getStrokeThickness());
    }
}

bool Rectangle::naturalHitTest (int x, int y, int expandX, int expandY)
{
    if (hasRoundedCorner())
        return FilledStrokedPath::naturalHitTest (x, y, expandX, expandY);

    // With width 10 and expandX 3, x from -3 to 12 hits.
    return getLocalBounds().expanded (expandX, expandY).contains (x, y);
}
} // namespace tolvin
