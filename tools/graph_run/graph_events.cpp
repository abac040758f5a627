/*
 * Reads timed property changes from a JSON file and plays them into the tree between blocks. Each
 * entry is checked and resolved to its object and block while reading, and the list is sorted by
 * block. The player then walks it once, with next marking the first event not yet applied, so
 * blocks must be asked for in rising order.
 */
#include "tools/graph_run/graph_events.h"

#include "foundation/identifiers.h"
#include "tools/graph_run/json_entry_list.h"

#include <algorithm>
#include <cmath>

namespace tolvin::graph_run
{
namespace
{
    std::variant<GraphEvent, juce::String> readEvent (const juce::var& entry, const DataTree& audioTree,
                                                      const Options& options)
    {
        if (! entry.isObject())
            return juce::String ("is not an object");
        for (const auto* field : { "sample", "object", "property", "value" })
            if (! entry.hasProperty (field))
                return "has no \"" + juce::String (field) + "\"";

        const auto sample = readSample (entry, options);
        if (const auto* wrong = std::get_if<juce::String> (&sample))
            return *wrong;

        const auto path = entry["object"].toString();
        const auto object = findObjectBelow (audioTree, path);
        // An empty path would resolve to app.audio itself, and a number would be turned into text
        // and looked up, so both are refused explicitly.
        if (! entry["object"].isString() || path.isEmpty() || ! object.isValid())
            return "names no object below app.audio: " + path;
        const auto property = entry["property"].toString();
        // The property must already exist, so a misspelt name is reported instead of adding a new
        // property.
        if (property.isEmpty() || ! object.hasProperty (property))
            return "names a property " + path + " lacks: " + property;
        const auto at = std::get<juce::int64> (sample);
        // A change takes effect at the start of the block that holds its sample: with blocks of
        // 512, one at sample 700 applies from sample 512.
        return GraphEvent { at, options.getBlockHolding (at), object, property, entry["value"] };
    }
} // namespace

// Whole numbers of a double are exact up to 2^53; larger samples are past any render.
constexpr double largestExactWhole = 9007199254740992.0;

/** The whole number a JSON value holds, or nothing. */
std::optional<juce::int64> wholeNumber (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);
    // Accepts 1e3 as 1000 but not 2.5. The finite and size tests must precede the cast, which is
    // undefined for values outside the integer's range.
    if (value.isDouble() && std::isfinite (static_cast<double> (value))
        && std::floor (static_cast<double> (value)) == static_cast<double> (value)
        && std::abs (static_cast<double> (value)) <= largestExactWhole)
        return static_cast<juce::int64> (static_cast<double> (value));
    return std::nullopt;
}

std::variant<juce::int64, juce::String> readSample (const juce::var& entry, const Options& options)
{
    const auto sample = wholeNumber (entry["sample"]);
    if (! sample)
        return "has a sample that is not a whole number: " + entry["sample"].toString();
    const auto total = options.getTotalSamples();
    // A render of 1000 samples takes 0 to 999.
    if (*sample < 0 || *sample >= total)
        return "has the sample " + juce::String (*sample) + ", outside 0 to " + juce::String (total - 1);
    return *sample;
}

DataTree findObjectBelow (const DataTree& audioTree, const juce::String& path)
{
    auto object = audioTree;
    // Each name is looked up among the direct children of the object before it. A missing name
    // leaves the object invalid and the remaining names are passed over.
    for (const auto& name : juce::StringArray::fromTokens (path, ".", {}))
        if (object.isValid())
            object = object.getChildWithProperty (ids::objectName, name);
    return object;
}

std::variant<std::vector<GraphEvent>, juce::String> readGraphEvents (const juce::File& file, const DataTree& audioTree,
                                                                     const Options& options)
{
    auto events = readJsonEntries<GraphEvent> (
        file, "events", [&] (const juce::var& entry) { return readEvent (entry, audioTree, options); });
    // The sort is stable, so within a block the file's order holds and the later of two changes to
    // one property wins.
    if (auto* read = std::get_if<std::vector<GraphEvent>> (&events))
        std::ranges::stable_sort (*read, {}, &GraphEvent::block);
    return events;
}

void GraphEventPlayer::applyBefore (juce::int64 block)
{
    // Using <= also applies events of earlier blocks that are still pending.
    for (; next < events.size() && events[next].block <= block; ++next)
        events[next].object.setProperty (events[next].property, events[next].value, nullptr);
}
} // namespace tolvin::graph_run
