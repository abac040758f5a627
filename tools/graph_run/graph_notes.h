#pragma once

#include "engine/event.h"
#include "tools/graph_run/graph_run_options.h"

#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** The events of a file of `[{"sample": S, "address": "/note/on", "midiNote": 60, "velocity": 0.8}, …]`:
    "address" one of the built-in addresses, the fields those of its kind
    ("voiceId", "midiNote", "variation" and "index" whole numbers; "velocity",
    "fadeTime" and "value" numbers; absent ones 0), times from the render's
    first sample, in time order and in file order at one sample; or what is
    wrong with the file, naming it and the entry: unreadable JSON, a sample
    that is negative, fractional or not below the render's total, an unknown
    address, a field of the wrong type. */
std::variant<std::vector<Event>, juce::String> readGraphNotes (const juce::File& file, const Options& options);
} // namespace tolvin::graph_run
