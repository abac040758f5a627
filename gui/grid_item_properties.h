#pragma once

#include "foundation/data_tree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
// How a container's child node asks to be placed and stacked. Wrong values are
// reported on "lua" under the path "Type: object.path.property" and give the
// value used when the property is absent. Message thread only.

/** Whether a grid places the node: it has "gridRow" or "gridColumn". */
bool isPlacedByGrid (const DataTree& node);

/** The grid item the child's properties describe: "gridRow" and "gridColumn"
    (each line 1, span 1 when absent), "justifyInGridCell" (automatic),
    "widthInGridCell" and "heightInGridCell" (not assigned), and
    "xMarginInGridCell" and "yMarginInGridCell" on both sides (0). The item's
    component is left null; the other fields keep juce::GridItem's defaults. */
juce::GridItem makeGridItem (const DataTree& child);

/** The child's "zIndex"; higher values stack in front; 0 when absent. */
int readZIndex (const DataTree& child);

/** How far the child moves from where its grid cell put it:
    ("xOffsetInGridCell", "yOffsetInGridCell"), each 0 when absent. */
juce::Point<int> readGridCellOffset (const DataTree& child);
} // namespace tolvin
