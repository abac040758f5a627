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
    // The options that take a value, each given at most once.
    std::map<juce::String, std::optional<juce::String>> values {
        { "--output", {} }, { "--input", {} }, { "--blocks", {} }, { "--rate", {} }, { "--block", {} }
    };
    std::optional<juce::String> script;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (const auto option = values.find (argument); option != values.end())
        {
            if (option->second)
                return argument + " is given twice";
            if (++i == arguments.size() || arguments[i].isEmpty())
                return argument + " needs a value";
            option->second = arguments[i];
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
    if (! values["--output"])
        return "no --output file";

    Options options;
    options.script = workingDirectory.getChildFile (*script);
    options.output = workingDirectory.getChildFile (*values["--output"]);
    if (const auto& input = values["--input"])
        options.input = workingDirectory.getChildFile (*input);

    int sampleRate = static_cast<int> (options.sampleRate);
    const std::tuple<const char*, int*, int> counts[] = { { "--blocks", &options.blocks, maxBlocks },
                                                          { "--block", &options.blockSize, maxBlockSize },
                                                          { "--rate", &sampleRate, maxSampleRate } };
    for (const auto& [name, target, limit] : counts)
        if (const auto& text = values[name])
        {
            const auto value = parseCount (*text, limit);
            if (! value)
                return juce::String (name) + " must be a whole number from 1 to " + juce::String (limit) + ", not "
                       + *text;
            *target = *value;
        }
    options.sampleRate = sampleRate;
    return options;
}
} // namespace tolvin::graph_run
