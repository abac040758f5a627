#pragma once

#include "foundation/data_tree.h"
#include "tools/graph_run/graph_run_options.h"

#include <optional>
#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** A property set on an object below app.audio before the block holding a sample. */
struct GraphEvent
{
    juce::int64 sample = 0;
    /** The index of the block holding the sample. */
    juce::int64 block = 0;
    DataTree object;
    juce::Identifier property;
    juce::var value;
};

/** The whole number a JSON value holds, or nothing. */
std::optional<juce::int64> wholeNumber (const juce::var& value);

/** The "sample" of a file's entry, a whole number inside the render; or what is wrong with it. */
std::variant<juce::int64, juce::String> readSample (const juce::var& entry, const Options& options);

/** The object a dotted path of object names ("eq.frequency") reaches below the audio tree, or a null tree. */
DataTree findObjectBelow (const DataTree& audioTree, const juce::String& path);

/** The events of a file of `[{"sample": S, "object": "eq.frequency", "property": "value", "value": 2000}]`,
    "object" a dotted path of object names below the audio tree, ordered by their
    blocks and in file order within a block; or what is wrong with the file, naming
    it: unreadable JSON, a missing field, a sample that is negative, fractional or
    not below the render's total, an unknown object or one without the property. */
std::variant<std::vector<GraphEvent>, juce::String> readGraphEvents (const juce::File& file, const DataTree& audioTree,
                                                                     const Options& options);

/** Sets the properties of the events due before the block of that index, from the first not yet applied on. Message
    thread. */
class GraphEventPlayer
{
public:
    explicit GraphEventPlayer (std::vector<GraphEvent> eventsInOrder) : events (std::move (eventsInOrder)) {}

    void applyBefore (juce::int64 block);

private:
    std::vector<GraphEvent> events;
    std::size_t next = 0;
};
} // namespace tolvin::graph_run
