/*
 * Turns SVG path text into a shape fitted to the component. The text is parsed once into
 * sourcePath, and buildPath fits a copy of that to the bounds it is given. A change of the text
 * therefore parses again, while a change of the view box, justification or aspect setting only
 * rebuilds from the parsed path.
 */
#include "gui/svg_path.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/view_box.h"

namespace tolvin
{
namespace
{
    namespace defaults
    {
        const juce::String pathDefinition;
        const juce::String viewBox;
        const juce::Justification justify { juce::Justification::centred };
        constexpr bool preserveAspectRatio = true;
    } // namespace defaults

    constexpr int viewBoxFields = 4;

    // Guards the divisions in the fitting code; a straight horizontal line, for example, has a
    // height of 0.
    bool hasArea (juce::Rectangle<float> r) noexcept
    {
        return r.getWidth() > 0.0f && r.getHeight() > 0.0f;
    }

    /** The largest box of the source's proportions inside the target, placed by
        the justification (left and top win over right and bottom). */
    juce::Rectangle<float> placeFitted (juce::Rectangle<float> source, juce::Rectangle<float> target,
                                        juce::Justification justify)
    {
        // Both rectangles must have an area, which fitTransform checks first. A 200 x 100 source
        // in a 100 x 100 target has aspect 0.5, below the target's 1, so it takes the full width
        // and a height of 50. A 50 x 100 source has aspect 2, so the height limits it and the
        // width is 50.
        const auto aspect = source.getHeight() / source.getWidth();
        const auto width =
            aspect > target.getHeight() / target.getWidth() ? target.getHeight() / aspect : target.getWidth();
        const auto height = width * aspect;

        // Centred unless a flag says otherwise: the 100 x 50 box above gets y = 25, or 0 with top
        // and 50 with bottom.
        auto x = target.getX() + (target.getWidth() - width) / 2.0f;
        if (justify.testFlags (juce::Justification::left))
            x = target.getX();
        else if (justify.testFlags (juce::Justification::right))
            x = target.getRight() - width;

        auto y = target.getY() + (target.getHeight() - height) / 2.0f;
        if (justify.testFlags (juce::Justification::top))
            y = target.getY();
        else if (justify.testFlags (juce::Justification::bottom))
            y = target.getBottom() - height;

        return { x, y, width, height };
    }

    juce::AffineTransform fitTransform (juce::Rectangle<float> source, juce::Rectangle<float> target,
                                        bool preserveAspectRatio, juce::Justification justify)
    {
        // The identity leaves the path in its own coordinates, unscaled and unmoved.
        if (! hasArea (source) || ! hasArea (target))
            return {};

        // Scaling works from the origin, so the source is moved there first and to the target
        // last. A 100 x 50 source in a 200 x 200 target is scaled by 2 across and 4 down.
        if (! preserveAspectRatio)
            return juce::AffineTransform::translation (-source.getX(), -source.getY())
                .scaled (target.getWidth() / source.getWidth(), target.getHeight() / source.getHeight())
                .translated (target.getX(), target.getY());

        const auto placed = placeFitted (source, target, justify);
        // One factor serves both axes because the placed box has the source's proportions.
        // Matching the centres then puts it in position.
        return juce::AffineTransform::translation (-source.getCentre())
            .scaled (placed.getWidth() / source.getWidth())
            .translated (placed.getCentre());
    }
} // namespace

SVGPath::SVGPath (const DataTree& node) : FilledStrokedPath (node), svgProperties (node, *this)
{
    // Runs after the group has read the text, so that the first path is parsed from it.
    pathDefinitionChanged();
}

SVGPath::~SVGPath() = default;

void SVGPath::applyProperties()
{
    // Built once: the pass runs for every property change below the shape too.
    using Group = PropGroup<SVGPath>;
    const auto onChange = [] (SVGPath& shape) { shape.rebuildPath(); };
    static const Group::Prop<juce::String> pathDefinitionProp { ids::pathDefinition, &defaults::pathDefinition,
                                                                [] (SVGPath& shape)
                                                                { shape.pathDefinitionChanged(); } };
    static const Group::Prop<juce::String> viewBoxProp { ids::viewBox, &defaults::viewBox, onChange };
    static const Group::Prop<juce::Justification> justifyProp { ids::justify, &defaults::justify, onChange };
    static const Group::Prop<bool> preserveAspectRatioProp { ids::preserveAspectRatio, &defaults::preserveAspectRatio,
                                                             onChange };

    svgProperties.apply (pathDefinition, pathDefinitionProp);
    svgProperties.apply (viewBox, viewBoxProp);
    svgProperties.apply (justify, justifyProp);
    svgProperties.apply (preserveAspectRatio, preserveAspectRatioProp);
}

void SVGPath::pathDefinitionChanged()
{
    sourcePath = juce::Drawable::parseSVGPath (pathDefinition);
    // Data that leaves its last outline open is still drawn as a closed shape.
    sourcePath.closeSubPath();
    rebuildPath();
}

// Without a "viewBox" the path's own bounds are fitted, so the shape fills the target as far as
// its proportions allow.
juce::Rectangle<float> SVGPath::getSourceRectangle() const
{
    const auto ownBounds = sourcePath.getBounds();
    if (! getNode().hasProperty (ids::viewBox))
        return ownBounds;

    const auto box = parseViewBox (viewBox, makePropertyPathGetter (getNode(), ids::viewBox));
    // Four fields are accepted even without an area: "0 0 0 0" is returned without an error, and
    // fitTransform then leaves the path unscaled. With another number of fields, a box without
    // area is reported and the path's own bounds are used.
    if (hasArea (box) || splitViewBoxFields (viewBox).size() == viewBoxFields)
        return box;

    luaError ("SVGPath viewBox for object '{}' is in the wrong format.", getCommonProperties().objectName);
    return ownBounds;
}

void SVGPath::buildPath (juce::Path& path, juce::Rectangle<float> bounds)
{
    // Works on a copy, so each build starts from the parsed coordinates and repeated resizing does
    // not pile up transforms.
    path = sourcePath;
    path.applyTransform (fitTransform (getSourceRectangle(), bounds, preserveAspectRatio, justify));
}
} // namespace tolvin
