#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

namespace tolvin::graph_run
{
/** What one run of tolvin-graph-run is asked to do. */
struct Options
{
    juce::File script;
    /** The WAV file rendered; at least one of it and the CSV file is given. */
    std::optional<juce::File> output;
    /** The CSV file rendered: a row per sample, the output's and the probes' channels. */
    std::optional<juce::File> csv;
    /** The audio fed to the input bus; silence without one. */
    std::optional<juce::File> input;
    /** The changes to the script's tree during the render. */
    std::optional<juce::File> events;
    /** The events fed to the event input "events" during the render. */
    std::optional<juce::File> notes;
    /** Every --probe NODE.PORT, in command-line order. */
    std::vector<juce::String> probes;
    int blocks = 375;
    double sampleRate = 48000.0;
    /** The block lengths taken in turn (0 allowed); the graph is prepared for the largest. */
    std::vector<int> blockSizes { 128 };

    /** The largest of the block lengths. */
    int getMaxBlockSize() const;
    /** The length of the block of that index. */
    int getBlockSize (int block) const { return blockSizes[static_cast<std::size_t> (block) % blockSizes.size()]; }
    /** The samples of all the blocks together. */
    juce::int64 getTotalSamples() const;
    /** The index of the block that holds the sample (one before the total). */
    juce::int64 getBlockHolding (juce::int64 sample) const;
};

/** The usage text printed with a wrong command line. */
extern const char* const usage;

/** The options of the command line (the program's arguments, without its
    name), relative paths taken from the working directory; or, when it is
    wrong, the reason in one line. */
std::variant<Options, juce::String> parseOptions (const juce::StringArray& arguments,
                                                  const juce::File& workingDirectory);
} // namespace tolvin::graph_run
