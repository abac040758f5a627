#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** A normalised value (0 to 1) the host sets on the parameter with that id. */
struct HostValue
{
    juce::String id;
    float value = 0.0f;
};

/** What the command line asks of the project's host parameters. */
struct HostParameterOptions
{
    /** The script given with --parameters: print the host parameter tree, render nothing. */
    std::optional<juce::File> listedScript;
    /** Every --set ID=VALUE, in command-line order. */
    std::vector<HostValue> values;
};

/** The usage lines of the two options. */
extern const char* const hostParameterUsage;

/** Takes --parameters and every --set ID=VALUE out of the arguments, leaving
    the rest for the rendering options; with --parameters only SCRIPT may
    remain. Or, when one is wrong, the reason in one line. */
std::variant<HostParameterOptions, juce::String> takeHostParameterOptions (juce::StringArray& arguments,
                                                                           const juce::File& workingDirectory);

} // namespace tolvin::graph_run
