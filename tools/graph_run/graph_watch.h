#pragma once

#include "foundation/data_tree.h"

#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** A property of an object below app.audio whose value is written beside every sample. */
struct GraphWatch
{
    /** OBJECT.PROPERTY as given: the column's name. */
    juce::String path;
    DataTree object;
    juce::Identifier property;
};

/** The watches of the paths (OBJECT.PROPERTY, OBJECT a dotted path of
    object names below the audio tree), in order; or what is wrong, naming
    the first path whose object is not there. */
std::variant<std::vector<GraphWatch>, juce::String> findGraphWatches (const DataTree& audioTree,
                                                                      const std::vector<juce::String>& paths);

/** The property's value as a CSV cell: a number to 9 significant digits, a
    text as it is (in double quotes when it holds a comma, a quote or a line
    break), nothing while the object lacks the property. Message thread. */
juce::String readWatchedCell (const GraphWatch& watch);
} // namespace tolvin::graph_run
