#pragma once

#include "gui/fill.h"
#include "gui/gui_component.h"
#include "gui/prop_group.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The base of the vector shapes: a path that a subclass builds to fit the
    component, filled with "backgroundColor" (a colour, or a gradient whose
    points are fractions of the width and height) and outlined with
    "strokeColor" and "strokeWidth".

    The path is rebuilt whenever the size, the stroke or a subclass's own
    property changes; a visible stroke (not transparent, wider than 0) moves
    the path inwards by half its width, so that the outline stays inside the
    component. The natural hit test is the path's, its margins widened by the
    stroke. A subclass builds its path once at the end of its constructor
    (buildPath cannot be reached from here). Message thread only. */
class FilledStrokedPath : public GUIComponent<juce::Component>
{
public:
    explicit FilledStrokedPath (const DataTree& node);
    ~FilledStrokedPath() override;

    /** Clears path and adds the shape's outline inside bounds. */
    virtual void buildPath (juce::Path& path, juce::Rectangle<float> bounds) = 0;

    /** Builds the path inside the component (inset for a visible stroke) and repaints. */
    void rebuildPath();

    /** The outline as last built, in component coordinates. */
    const juce::Path& getPath() const noexcept { return path; }

    /** Fills the path, then strokes it when the stroke is visible. */
    void paint (juce::Graphics& g) override;
    /** Places the gradient on the new size and rebuilds the path. */
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Inside the path, or within the margins of it; a visible stroke widens
        both margins by its width rounded up. */
    bool naturalHitTest (int x, int y, int expandX, int expandY) override;

protected:
    /** Whether the outline is drawn: a colour that is not transparent and a width above 0. */
    bool isStrokeVisible() const noexcept;
    /** Selects the fill, the gradient placed on the component's size. */
    void selectFill (juce::Graphics& g) const;

    juce::Colour getStrokeColour() const noexcept { return strokeColour; }
    float getStrokeThickness() const noexcept { return static_cast<float> (strokeWidth); }

private:
    friend class PropGroup<FilledStrokedPath>;

    void applyProperties();
    /** Places the gradient's points on the component's size, then repaints. */
    void anchorFill();

    Fill fill;
    juce::Colour strokeColour;
    double strokeWidth = 0.0;
    // The fill as painted: a colour, or the gradient between its points on the current size.
    juce::FillType anchoredFill;
    juce::Path path;
    PropGroup<FilledStrokedPath> shapeProperties;

    JUCE_DECLARE_NON_COPYABLE (FilledStrokedPath)
};
} // namespace tolvin
