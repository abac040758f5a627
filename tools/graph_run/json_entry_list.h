#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** The parsed list of a file of events, or what is wrong with the file,
    naming it as the kind's file ("Cannot read the notes file 'FILE'", "The
    notes file 'FILE' is not JSON: …", "… holds no list of events"). */
std::variant<juce::var, juce::String> readJsonEntryList (const juce::File& file, const juce::String& kind);

/** The entries of a file of events, each read by readEntry (a juce::var to a
    std::variant<Item, juce::String> whose text says what is wrong with it),
    in file order; or what is wrong with the file or the first wrong entry
    ("The event 2 of 'FILE' is not an object"). */
template <typename Item, typename ReadEntry>
std::variant<std::vector<Item>, juce::String> readJsonEntries (const juce::File& file, const juce::String& kind,
                                                               ReadEntry&& readEntry)
{
    auto list = readJsonEntryList (file, kind);
    if (auto* wrong = std::get_if<juce::String> (&list))
        return std::move (*wrong);

    std::vector<Item> items;
    for (const auto& entry : *std::get<juce::var> (list).getArray())
    {
        auto item = readEntry (entry);
        if (const auto* wrong = std::get_if<juce::String> (&item))
            return "The event " + juce::String (items.size() + 1) + " of '" + file.getFullPathName() + "' " + *wrong;
        items.push_back (std::move (std::get<Item> (item)));
    }
    return items;
}
} // namespace tolvin::graph_run
