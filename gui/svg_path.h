#pragma once

#include "gui/filled_stroked_path.h"

namespace tolvin
{
/** The widget of an "SVGPath" node: the SVG path data of "pathDefinition"
    (its last sub-path closed), fitted into the component.

    The rectangle fitted is "viewBox" ("x y width height") when the node has
    one, else the path's own bounds. With "preserveAspectRatio" it is scaled
    alike on both axes to fit and placed by "justify"; without, it is
    stretched over the component. A "viewBox" whose size is not positive and
    that does not hold exactly four fields is logged as an error and the path
    is fitted by its own bounds; one of four fields with a size of 0 or less
    leaves the path as the data gives it. Path data JUCE cannot read gives the
    part it read, without a message. Message thread only. */
class SVGPath final : public FilledStrokedPath
{
public:
    explicit SVGPath (const DataTree& node);
    ~SVGPath() override;

    void buildPath (juce::Path& path, juce::Rectangle<float> bounds) override;

private:
    friend class PropGroup<SVGPath>;

    void applyProperties();
    void pathDefinitionChanged();
    /** The rectangle of the path's coordinates that is fitted into the component. */
    juce::Rectangle<float> getSourceRectangle() const;

    juce::String pathDefinition;
    juce::String viewBox;
    juce::Justification justify { 0 };
    bool preserveAspectRatio = false;
    PropGroup<SVGPath> svgProperties;

    // The parsed path data, in its own coordinates.
    juce::Path sourcePath;

    JUCE_DECLARE_NON_COPYABLE (SVGPath)
};
} // namespace tolvin
