/*
 * Turns two angles, a fill fraction and a hole proportion, read from the node, into a pie or ring
 * outline. applyProperties ties each property to a field, and a change to one of them asks for a
 * rebuild of the path. buildPath then works from the current fields alone, while hit testing
 * ignores them and uses the component's bounds.
 */
#include "gui/arc_segment.h"

#include "foundation/identifiers.h"
#include "gui/ellipse_hit_test.h"

namespace tolvin
{
namespace
{
    namespace defaults
    {
        constexpr double rotateDegreeMin = -140.0;
        constexpr double rotateDegreeMax = 140.0;
        constexpr double innerHoleProportion = 0.9;
        constexpr double value = 1.0;
    } // namespace defaults

    // In single precision, as the angles are drawn.
    float degreesToRadians (double degrees)
    {
        return static_cast<float> (degrees) * 3.1415927f / 180.0f;
    }
} // namespace

ArcSegment::ArcSegment (const DataTree& node) : FilledStrokedPath (node), arcProperties (node, *this)
{
    setPaintingIsUnclipped (true);
    rebuildPath();
}

ArcSegment::~ArcSegment() = default;

void ArcSegment::applyProperties()
{
    // Built once: the pass runs for every property change below the shape too.
    using Group = PropGroup<ArcSegment>;
    // Captures nothing and gets the shape as an argument, because the static descriptors below are
    // shared by all ArcSegment instances.
    const auto onChange = [] (ArcSegment& shape) { shape.rebuildPath(); };
    static const Group::Prop<double> rotateDegreeMinProp { ids::rotateDegreeMin, &defaults::rotateDegreeMin, onChange };
    static const Group::Prop<double> rotateDegreeMaxProp { ids::rotateDegreeMax, &defaults::rotateDegreeMax, onChange };
    static const Group::RangedProp<double> innerHoleProportionProp { ids::innerHoleProportion, 0.0, 1.0,
                                                                     &defaults::innerHoleProportion, onChange };
    static const Group::RangedProp<double> valueProp { ids::value, 0.0, 1.0, &defaults::value, onChange };

    arcProperties.apply (rotateDegreeMin, rotateDegreeMinProp);
    arcProperties.apply (rotateDegreeMax, rotateDegreeMaxProp);
    arcProperties.apply (innerHoleProportion, innerHoleProportionProp);
    arcProperties.apply (value, valueProp);
}

void ArcSegment::buildPath (juce::Path& path, juce::Rectangle<float> bounds)
{
    const auto from = degreesToRadians (rotateDegreeMin);
    // The fraction scales the span, not the end angle: from -140 to 140 degrees with value 0.5,
    // the end is -140 + 280 * 0.5 = 0, the top. A value of 0 makes both angles equal.
    const auto to = from + degreesToRadians (rotateDegreeMax - rotateDegreeMin) * static_cast<float> (value);

    // addPieSegment appends to the path, so without this an earlier outline would stay in it.
    path.clear();
    path.addPieSegment (bounds, from, to, static_cast<float> (innerHoleProportion));
}

bool ArcSegment::naturalHitTest (int x, int y, int expandX, int expandY)
{
    return ellipseHitTest (getLocalBounds(), x, y, expandX, expandY);
}
} // namespace tolvin
