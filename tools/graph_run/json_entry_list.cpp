/*
 * Loads a JSON file and makes sure that its top level is a list, reporting a missing file, bad
 * JSON and a wrong shape separately.
 */
#include "tools/graph_run/json_entry_list.h"

namespace tolvin::graph_run
{
std::variant<juce::var, juce::String> readJsonEntryList (const juce::File& file, const juce::String& kind)
{
    const auto name = file.getFullPathName();
    juce::var parsed;
    if (! file.existsAsFile())
        return "Cannot read the " + kind + " file '" + name + "'";
    if (const auto result = juce::JSON::parse (file.loadFileAsString(), parsed); result.failed())
        return "The " + kind + " file '" + name + "' is not JSON: " + result.getErrorMessage();
    // readJsonEntries dereferences getArray() without a check and relies on this one.
    if (parsed.getArray() == nullptr)
        return "The " + kind + " file '" + name + "' holds no list of events";
    return parsed;
}
} // namespace tolvin::graph_run
