#pragma once

#include "tools/graph_run/engine_run_options.h"
#include "tools/graph_run/graph_run_options.h"
#include "tools/graph_run/host_parameter_options.h"

#include <ostream>
#include <variant>

namespace tolvin::graph_run
{
/** Everything one run of tolvin-graph-run is asked to do. */
struct CommandLine
{
    /** The rendering options (with --parameters only the script). */
    Options render;
    HostParameterOptions host;
    EngineRunOptions engine;
};

/** Writes the usage of every form. */
void printUsage (std::ostream& out);

/** The whole command line (the program's arguments, without its name),
    relative paths taken from the working directory; or the reason it is
    wrong, in one line. */
std::variant<CommandLine, juce::String> parseCommandLine (juce::StringArray arguments,
                                                          const juce::File& workingDirectory);
} // namespace tolvin::graph_run
