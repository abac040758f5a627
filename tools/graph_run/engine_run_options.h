#pragma once

#include <juce_core/juce_core.h>

#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** An input bus beside "in" and the audio file it is fed from. */
struct BusInput
{
    juce::String bus;
    juce::File file;
};

/** What the command line asks of the engine that renders: the transport,
    the mode, the further input buses and the properties watched. */
struct EngineRunOptions
{
    /** Every --input NAME=IN.wav, in command-line order. */
    std::vector<BusInput> buses;
    /** Every --watch OBJECT.PROPERTY, in command-line order. */
    std::vector<juce::String> watches;
    double bpm = 120.0;
    bool playing = false;
    /** With --realtime nodes go on without what they still load; a render waits for it. */
    bool realtime = false;
};

/** The usage lines of these options. */
extern const char* const engineRunUsage;

/** Takes --input NAME=IN.wav (a plain --input IN.wav stays), --watch,
    --tempo, --playing and --realtime out of the arguments, leaving the rest;
    or, when one is wrong, the reason in one line. A bus is named with
    letters, digits and underscores, not "in" or "out", each once. */
std::variant<EngineRunOptions, juce::String> takeEngineRunOptions (juce::StringArray& arguments,
                                                                   const juce::File& workingDirectory);
} // namespace tolvin::graph_run
