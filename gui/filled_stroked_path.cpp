/*
 * Paints a shape whose outline a derived class supplies through buildPath. Two results are cached
 * between paints: anchoredFill, the fill with its gradient placed in pixels, and path, built
 * inside the room the stroke leaves. Property changes renew the one they affect and a resize
 * renews both, so paint only draws.
 */
#include "gui/filled_stroked_path.h"

#include "foundation/identifiers.h"
#include "gui/custom_accessibility_handler.h"
#include "gui/image_hit_tests.h"

#include <cmath>
#include <limits>

namespace tolvin
{
namespace
{
    namespace defaults
    {
        const Fill backgroundColor { juce::Colour (0xff808080) };
        const juce::Colour strokeColor { 0x00000000 };
        constexpr double strokeWidth = 0.0;
    } // namespace defaults
} // namespace

FilledStrokedPath::FilledStrokedPath (const DataTree& node) : GUIComponent (node), shapeProperties (node, *this)
{
    // The path is not built here: buildPath is virtual, and an override in a derived class cannot
    // be reached from this constructor. Ellipse calls rebuildPath in its own.
    anchorFill();
}

FilledStrokedPath::~FilledStrokedPath() = default;

void FilledStrokedPath::applyProperties()
{
    // Built once: the pass runs for every property change below the shape too.
    using Group = PropGroup<FilledStrokedPath>;
    // The colour needs a new path as well as the width does: going from transparent to opaque
    // makes the stroke visible, and the path then has to shrink to make room for it.
    const auto onStrokeChange = [] (FilledStrokedPath& shape) { shape.rebuildPath(); };
    static const Group::Prop<Fill> backgroundColorProp { ids::backgroundColor, &defaults::backgroundColor,
                                                         [] (FilledStrokedPath& shape) { shape.anchorFill(); } };
    static const Group::Prop<juce::Colour> strokeColorProp { ids::strokeColor, &defaults::strokeColor, onStrokeChange };
    static const Group::Prop<double> strokeWidthProp { ids::strokeWidth, &defaults::strokeWidth, onStrokeChange };

    shapeProperties.apply (fill, backgroundColorProp);
    shapeProperties.apply (strokeColour, strokeColorProp);
    shapeProperties.apply (strokeWidth, strokeWidthProp);
}

bool FilledStrokedPath::isStrokeVisible() const noexcept
{
    return strokeColour.getAlpha() != 0 && strokeWidth > 0.0;
}

void FilledStrokedPath::anchorFill()
{
    if (const auto* gradient = fill.getGradient())
    {
        const auto width = static_cast<float> (getWidth());
        const auto height = static_cast<float> (getHeight());
        // A copy is placed, so the fill keeps its relative points for the next resize. In a width
        // of 200, a start x of 0.25 lands at 50.
        auto placed = gradient->gradient;
        placed.point1 = { width * gradient->start.x, height * gradient->start.y };
        placed.point2 = { width * gradient->end.x, height * gradient->end.y };
        anchoredFill.setGradient (placed);
    }
    else
    {
        anchoredFill.setColour (fill.getColour());
    }

    repaint();
}

void FilledStrokedPath::rebuildPath()
{
    auto bounds = getLocalBounds().toFloat();
    if (isStrokeVisible())
    {
        const auto width = static_cast<float> (strokeWidth);
        // A stroke lies half on each side of the path, so the path moves in by half the width. In
        // 100 by 60 with a stroke of 4 it gets (2, 2, 96, 56), and the stroke ends at the
        // component's edges. A stroke wider than the component leaves a size of 0, not a negative
        // one.
        bounds = { width / 2.0f, width / 2.0f, juce::jmax (bounds.getWidth() - width, 0.0f),
                   juce::jmax (bounds.getHeight() - width, 0.0f) };
    }

    buildPath (path, bounds);
    repaint();
}

void FilledStrokedPath::selectFill (juce::Graphics& g) const
{
    g.setFillType (anchoredFill);
}

void FilledStrokedPath::paint (juce::Graphics& g)
{
    selectFill (g);
    g.fillPath (path);

    if (isStrokeVisible())
    {
        g.setColour (strokeColour);
        g.strokePath (path, juce::PathStrokeType (getStrokeThickness()));
    }
}

void FilledStrokedPath::resized()
{
    anchorFill();
    rebuildPath();
}

std::unique_ptr<juce::AccessibilityHandler> FilledStrokedPath::createAccessibilityHandler()
{
    return std::make_unique<CustomAccessibilityHandler> (*this, getNode());
}

bool FilledStrokedPath::naturalHitTest (int x, int y, int expandX, int expandY)
{
    if (isStrokeVisible())
    {
        // Saturating: a script may give any width.
        const auto widen = [this] (int expand)
        {
            // A width of 1.5 counts as 2, so a tolerance of 3 becomes 5. The sum stays a double
            // until it is capped, because casting one beyond the range of int is undefined.
            const auto widened = expand + std::ceil (strokeWidth);
            return static_cast<int> (juce::jmin (widened, static_cast<double> (std::numeric_limits<int>::max())));
        };
        expandX = widen (expandX);
        expandY = widen (expandY);
    }

    return hitTestPath (path, x, y, expandX, expandY);
}
} // namespace tolvin
