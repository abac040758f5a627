#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>

namespace tolvin::graph_run
{
/** What one run of tolvin-graph-run is asked to do. */
struct Options
{
    juce::File script;
    juce::File output;
    /** The audio fed to the input bus; silence without one. */
    std::optional<juce::File> input;
    int blocks = 375;
    double sampleRate = 48000.0;
    int blockSize = 128;
};

/** The usage text printed with a wrong command line. */
extern const char* const usage;

/** The options of the command line (the program's arguments, without its
    name), relative paths taken from the working directory; or, when it is
    wrong, the reason in one line. */
std::variant<Options, juce::String> parseOptions (const juce::StringArray& arguments,
                                                  const juce::File& workingDirectory);
} // namespace tolvin::graph_run
