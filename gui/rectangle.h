#pragma once

#include "gui/filled_stroked_path.h"

namespace tolvin
{
/** The widget of a "Rectangle" node: a rectangle over the component whose
    corners selected by "curveTopLeft", "curveTopRight", "curveBottomLeft" and
    "curveBottomRight" are rounded by "cornerRadius". Without a rounded corner
    (radius 0, or no corner selected) it is drawn without a path: the fill
    covers the component and a visible stroke is a border inside it. Painted
    without clipping. Message thread only. */
class Rectangle final : public FilledStrokedPath
{
public:
    explicit Rectangle (const DataTree& node);
    ~Rectangle() override;

    /** The rounded rectangle over bounds; nothing without a rounded corner. */
    void buildPath (juce::Path& path, juce::Rectangle<float> bounds) override;

    void paint (juce::Graphics& g) override;

    /** Without a rounded corner, anywhere on the component widened by the
        margins, where the fill is painted; else the path's test. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

private:
    friend class PropGroup<Rectangle>;

    void applyProperties();
    bool hasRoundedCorner() const noexcept;

    double cornerRadius = 0.0;
    bool curveTopLeft = false, curveTopRight = false, curveBottomLeft = false, curveBottomRight = false;
    PropGroup<Rectangle> rectangleProperties;

    JUCE_DECLARE_NON_COPYABLE (Rectangle)
};
} // namespace tolvin
