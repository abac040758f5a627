/*
 * Separates the host parameter options from the rest of the command line. It has to run before
 * parseOptions, which would refuse --set and --parameters as unknown. The caller's arguments are
 * replaced at the very end, so a failure leaves them untouched.
 */
#include "tools/graph_run/host_parameter_options.h"

#include "tools/graph_run/number_text.h"

namespace tolvin::graph_run
{
const char* const hostParameterUsage = "       tolvin-graph-run SCRIPT --parameters [--set ID=VALUE ...]\n"
                                       "       --set ID=VALUE (repeatable) sets a host parameter, VALUE from 0 to 1\n";

namespace
{
    std::variant<HostValue, juce::String> parseHostValue (const juce::String& assignment)
    {
        const auto equals = assignment.indexOfChar ('=');
        // Covers both a missing sign (-1) and an empty id (0). The split is at the first sign, so
        // an id cannot contain one: "gain=0=5" gives the value text "0=5", which is refused as a
        // number.
        if (equals <= 0)
            return "--set needs ID=VALUE, not " + assignment;
        const auto value = parseNumberWithin (assignment.substring (equals + 1), 0.0, 1.0);
        if (! value)
            return "--set " + assignment + ": the value must be a number from 0 to 1";
        return HostValue { assignment.substring (0, equals), static_cast<float> (*value) };
    }
} // namespace

std::variant<HostParameterOptions, juce::String> takeHostParameterOptions (juce::StringArray& arguments,
                                                                           const juce::File& workingDirectory)
{
    HostParameterOptions options;
    bool listed = false;
    juce::StringArray rest;
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--parameters")
        {
            if (listed)
                return juce::String ("--parameters is given twice");
            listed = true;
        }
        else if (arguments[i] == "--set")
        {
            // Steps onto the value, so it does not reach the remaining arguments. Repeated ids are
            // all kept, in order.
            if (++i == arguments.size())
                return juce::String ("--set needs a value");
            auto value = parseHostValue (arguments[i]);
            if (const auto* wrong = std::get_if<juce::String> (&value))
                return *wrong;
            options.values.push_back (std::get<HostValue> (value));
        }
        else
        {
            rest.add (arguments[i]);
        }
    }

    if (listed)
    {
        // Exactly one argument may remain, so a missing script and a rendering option such as
        // --output give the same message.
        if (rest.size() != 1 || rest[0].startsWith ("-"))
            return juce::String ("--parameters takes only SCRIPT and --set");
        options.listedScript = workingDirectory.getChildFile (rest[0]);
    }
    arguments = rest;
    return options;
}
} // namespace tolvin::graph_run
