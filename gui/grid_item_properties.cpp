/*
 * Reads how a child node wants to be placed by its parent's grid and turns that into JUCE values.
 * Properties are fetched by name; a void value gives the default, and anything else goes to a
 * parser along with a ChildPropertyPath, which builds the message path when it is called.
 * makeGridItem joins lines, alignment, size and margins into one item, while the z-index and the
 * cell offset are read separately.
 */
#include "gui/grid_item_properties.h"

#include "foundation/identifiers.h"
#include "foundation/value_helpers.h"
#include "gui/grid_values.h"
#include "gui/property_kinds.h"

namespace tolvin
{
namespace
{
    // "Type: object.path.property": a child's messages name its type first.
    struct ChildPropertyPath
    {
        // Both members are references, so a path must not outlive the node and identifier it
        // names; here it is a temporary made for one parser call.
        const DataTree& child;
        const juce::Identifier& property;

        juce::String operator()() const
        {
            return child.getType().toString() + ": " + getObjectPath (child) + "." + property.toString();
        }
    };

    template <typename Number>
    Number readNumber (const DataTree& child, const juce::Identifier& name, Number absent)
    {
        const auto& value = child.getProperty (name);
        if (value.isVoid())
            return absent;

        return PropertyKind<Number>::read (value, ChildPropertyPath { child, name }, absent);
    }

    juce::GridItem::StartAndEndProperty readGridLines (const DataTree& child, const juce::Identifier& name)
    {
        const auto& value = child.getProperty (name);
        if (value.isVoid())
            return { 1, juce::GridItem::Span (1) };

        return parseGridLines (value, ChildPropertyPath { child, name });
    }
} // namespace

bool isPlacedByGrid (const DataTree& node)
{
    return node.hasProperty (ids::gridRow) || node.hasProperty (ids::gridColumn);
}

juce::GridItem makeGridItem (const DataTree& child)
{
    // The cast makes readNumber deduce float, the type of the item's width and height, instead of
    // an enumeration type.
    constexpr auto notAssigned = static_cast<float> (juce::GridItem::notAssigned);

    juce::GridItem item;
    item.row = readGridLines (child, ids::gridRow);
    item.column = readGridLines (child, ids::gridColumn);

    const auto alignment = parseGridCellJustification (child.getProperty (ids::justifyInGridCell),
                                                       ChildPropertyPath { child, ids::justifyInGridCell });
    item.justifySelf = alignment.justifySelf;
    item.alignSelf = alignment.alignSelf;

    item.width = readNumber (child, ids::widthInGridCell, notAssigned);
    item.height = readNumber (child, ids::heightInGridCell, notAssigned);

    const auto xMargin = readNumber (child, ids::xMarginInGridCell, 0.0f);
    const auto yMargin = readNumber (child, ids::yMarginInGridCell, 0.0f);
    // Margin takes top, right, bottom, left: an xMargin of 4 and a yMargin of 2 give (2, 4, 2, 4).
    item.margin = juce::GridItem::Margin (yMargin, xMargin, yMargin, xMargin);
    return item;
}

int readZIndex (const DataTree& child)
{
    return readNumber (child, ids::zIndex, 0);
}

juce::Point<int> readGridCellOffset (const DataTree& child)
{
    return { readNumber (child, ids::xOffsetInGridCell, 0), readNumber (child, ids::yOffsetInGridCell, 0) };
}
} // namespace tolvin
