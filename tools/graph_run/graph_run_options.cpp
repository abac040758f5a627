#include "tools/graph_run/graph_run_options.h"

#include <limits>
#include <map>
#include <tuple>

namespace tolvin::graph_run
{
const char* const usage =
    "usage: tolvin-graph-run SCRIPT --output OUT.wav [--blocks N] [--rate HZ] [--block N] [--input IN.wav]\n";

namespace
{
    // The rate is a whole number: the WAV header holds it in whole hertz.
    constexpr int maxSampleRate = 1'000'000;
    // The graph's pool holds two channels of this many samples per buffer.
    constexpr int maxBlockSize = 65'536;
    constexpr int maxBlocks = std::numeric_limits<int>::max();
    constexpr int maxDigits = 10;

    // A whole number from 1 to limit, digits only.
    std::optional<int> parseCount (const juce::String& text, int limit)
    {
        if (text.isEmpty() || text.length() > maxDigits || ! text.containsOnly ("0123456789"))
            return std::nullopt;
        const auto value = text.getLargeIntValue();
        if (value < 1 || value > limit)
            return std::nullopt;
        return static_cast<int> (value);
    }
} // namespace

std::variant<Options, juce::String> parseOptions (const juce::StringArray& arguments,
                                                  const juce::File& workingDirectory)
{
    std::map<juce::String, juce::String> values {
        { "--output", {} }, { "--input", {} }, { "--blocks", {} }, { "--rate", {} }, { "--block", {} }
    };
    std::map<juce::String, bool> given;
    std::optional<juce::String> script;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (values.count (argument) != 0)
        {
            if (given[argument])
                return argument + " is given twice";
            if (++i == arguments.size())
                return argument + " needs a value";
            given[argument] = true;
            values[argument] = arguments[i];
        }
        else if (argument.startsWith ("-"))
        {
            return "unknown option " + argument;
        }
        else if (script)
        {
            return "more than one script: " + *script + " and " + argument;
        }
        else
        {
            script = argument;
        }
    }

    if (! script)
        return "no script";
    if (! given["--output"] || values["--output"].isEmpty())
        return "no --output file";

    Options options;
    options.script = workingDirectory.getChildFile (*script);
    options.output = workingDirectory.getChildFile (values["--output"]);
    if (given["--input"])
    {
        if (values["--input"].isEmpty())
            return "--input needs a file";
        options.input = workingDirectory.getChildFile (values["--input"]);
    }

    int sampleRate = static_cast<int> (options.sampleRate);
    const std::tuple<const char*, int*, int> counts[] = { { "--blocks", &options.blocks, maxBlocks },
                                                          { "--block", &options.blockSize, maxBlockSize },
                                                          { "--rate", &sampleRate, maxSampleRate } };
    for (const auto& [name, target, limit] : counts)
        if (given[name])
        {
            const auto value = parseCount (values[name], limit);
            if (! value)
                return juce::String (name) + " must be a whole number from 1 to " + juce::String (limit) + ", not "
                       + values[name];
            *target = *value;
        }
    options.sampleRate = sampleRate;
    return options;
}
} // namespace tolvin::graph_run
