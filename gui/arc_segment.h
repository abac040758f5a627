#pragma once

#include "gui/filled_stroked_path.h"

namespace tolvin
{
/** The widget of an "ArcSegment" node: a pie or ring segment of the ellipse
    that fills the component. It spans from "rotateDegreeMin" to
    "rotateDegreeMax" (degrees, 0 at the top, growing clockwise), filled from
    the first angle to the fraction "value" of the span; "innerHoleProportion"
    is the hole's share of the radius (0 a pie slice). Its natural hit test is
    the whole ellipse, not only the segment drawn. Painted without clipping.
    Message thread only. */
class ArcSegment final : public FilledStrokedPath
{
public:
    explicit ArcSegment (const DataTree& node);
    ~ArcSegment() override;

    void buildPath (juce::Path& path, juce::Rectangle<float> bounds) override;

    /** Inside the ellipse inscribed in the component, widened by the margins. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

private:
    friend class PropGroup<ArcSegment>;

    void applyProperties();

    double rotateDegreeMin = 0.0, rotateDegreeMax = 0.0;
    double innerHoleProportion = 0.0;
    double value = 0.0;
    PropGroup<ArcSegment> arcProperties;

    JUCE_DECLARE_NON_COPYABLE (ArcSegment)
};
} // namespace tolvin
