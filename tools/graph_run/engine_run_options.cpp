/*
 * Sorts an argument list in one pass into engine options, which are stored, and everything else,
 * which is kept in order. The caller's list is replaced only after the whole pass succeeds, so an
 * error leaves it untouched. For --input, busOf first decides whether the option belongs here and
 * parseBusInput then checks it.
 */
#include "tools/graph_run/engine_run_options.h"

#include "tools/graph_run/number_text.h"

namespace tolvin::graph_run
{
const char* const engineRunUsage =
    "       [--input NAME=IN.wav ...] [--watch OBJECT.PROPERTY ...] [--tempo BPM] [--playing] [--realtime]\n";

namespace
{
    // The tempo a host could run at.
    constexpr double maxBpm = 10000.0;

    std::optional<double> parseTempo (const juce::String& text)
    {
        // The second test keeps the range open at the bottom, so 0 itself is refused.
        const auto bpm = parseNumberWithin (text, 0.0, maxBpm);
        return bpm && *bpm > 0.0 ? bpm : std::nullopt;
    }

    /** The bus part of NAME=IN.wav, when it is one: before the first "=", letters, digits and underscores. */
    std::optional<juce::String> busOf (const juce::String& value)
    {
        // "side=a.wav" gives "side", while "takes/a=b.wav" has a slash before the "=" and so
        // counts as a plain path. "=a.wav" gives an empty name, which parseBusInput refuses.
        const auto equals = value.indexOfChar ('=');
        if (equals < 0)
            return std::nullopt;
        const auto name = value.substring (0, equals);
        if (! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            return std::nullopt;
        return name;
    }

    std::variant<BusInput, juce::String> parseBusInput (const juce::String& value, const juce::String& name,
                                                        const EngineRunOptions& options,
                                                        const juce::File& workingDirectory)
    {
        // Splits at the first "=" as busOf does, so "side=a=b.wav" names the file "a=b.wav".
        const auto file = value.fromFirstOccurrenceOf ("=", false, false);
        if (name.isEmpty() || file.isEmpty())
            return "--input needs NAME=IN.wav, not " + value;
        // These names belong to the render's own buses and, with the "__" prefix, to its probes.
        if (name == "in" || name == "out" || name.startsWith ("__"))
            return "--input " + value + ": " + name + " is no name for a further input bus";
        for (const auto& bus : options.buses)
            if (bus.bus == name)
                return "--input " + name + " is given twice";
        return BusInput { name, workingDirectory.getChildFile (file) };
    }
} // namespace

std::variant<EngineRunOptions, juce::String> takeEngineRunOptions (juce::StringArray& arguments,
                                                                   const juce::File& workingDirectory)
{
    EngineRunOptions options;
    // A separate flag, because bpm starts at 120 and cannot show whether the option was given.
    bool tempoGiven = false;
    juce::StringArray rest;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // An --input without a bus name takes no value here, so it goes to rest and its path
        // follows on the next turn.
        const bool takesValue = argument == "--watch" || argument == "--tempo"
                                || (argument == "--input" && i + 1 < arguments.size() && busOf (arguments[i + 1]));
        // Moves i on to the value, so the branches below read arguments[i] as the value while
        // argument still names the option.
        if (takesValue && (++i == arguments.size() || arguments[i].isEmpty()))
            return argument + " needs a value";

        if (argument == "--playing")
        {
            options.playing = true;
        }
        else if (argument == "--realtime")
        {
            options.realtime = true;
        }
        else if (argument == "--watch")
        {
            // Only the form is checked, as there is no tree here to look the object up in.
            if (! arguments[i].containsChar ('.'))
                return "--watch needs OBJECT.PROPERTY, not " + arguments[i];
            options.watches.push_back (arguments[i]);
        }
        else if (argument == "--tempo")
        {
            const auto bpm = parseTempo (arguments[i]);
            if (tempoGiven || ! bpm)
                return tempoGiven ? juce::String ("--tempo is given twice")
                                  : "--tempo must be beats per minute above 0 and up to 10000, not " + arguments[i];
            tempoGiven = true;
            options.bpm = *bpm;
        }
        else if (argument == "--input" && takesValue)
        {
            auto bus = parseBusInput (arguments[i], *busOf (arguments[i]), options, workingDirectory);
            if (const auto* wrong = std::get_if<juce::String> (&bus))
                return *wrong;
            options.buses.push_back (std::get<BusInput> (bus));
        }
        else
        {
            rest.add (argument);
        }
    }
    arguments = rest;
    return options;
}
} // namespace tolvin::graph_run
