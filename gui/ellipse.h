#pragma once

#include "gui/filled_stroked_path.h"

namespace tolvin
{
/** The widget of an "Ellipse" node: the ellipse that fills the component,
    painted without clipping. Message thread only. */
class Ellipse final : public FilledStrokedPath
{
public:
    explicit Ellipse (const DataTree& node);

    void buildPath (juce::Path& path, juce::Rectangle<float> bounds) override;
};
} // namespace tolvin
