/*
 * Splits one argument list among three parsers in turn: the host parameter options first, then the
 * engine options, and parseOptions last on what remains. The first parser to return a string ends
 * the parse with that text as the result.
 */
#include "tools/graph_run/command_line.h"

namespace tolvin::graph_run
{
void printUsage (std::ostream& out)
{
    out << usage << engineRunUsage << hostParameterUsage;
}

std::variant<CommandLine, juce::String> parseCommandLine (juce::StringArray arguments,
                                                          const juce::File& workingDirectory)
{
    auto host = takeHostParameterOptions (arguments, workingDirectory);
    if (const auto* wrong = std::get_if<juce::String> (&host))
        return *wrong;
    auto& hostOptions = std::get<HostParameterOptions> (host);
    // A listed script settles the whole run: the other two parsers are skipped and the engine
    // options keep their defaults.
    if (hostOptions.listedScript)
    {
        Options options;
        options.script = *hostOptions.listedScript;
        return CommandLine { options, std::move (hostOptions), {} };
    }

    auto engine = takeEngineRunOptions (arguments, workingDirectory);
    if (const auto* wrong = std::get_if<juce::String> (&engine))
        return *wrong;
    auto options = parseOptions (arguments, workingDirectory);
    if (const auto* wrong = std::get_if<juce::String> (&options))
        return *wrong;
    return CommandLine { std::get<Options> (options), std::move (hostOptions),
                         std::move (std::get<EngineRunOptions> (engine)) };
}
} // namespace tolvin::graph_run
