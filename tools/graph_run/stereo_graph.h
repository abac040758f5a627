#pragma once

#include "engine/audio_graph.h"
#include "engine/audio_graph_io.h"

#include <juce_dsp/juce_dsp.h>

#include <iosfwd>
#include <optional>
#include <vector>

namespace tolvin
{
class ProjectResources;
}

namespace tolvin::graph_run
{
/** An "AudioGraph" tree built through the node factory into a graph behind a
    stereo input bus "in" and a stereo output bus "out", which its cables
    reach by those names, and a stereo bus more for each probe: a node's
    audio output, whose samples are rendered beside the output. Not copyable. */
class StereoGraph
{
public:
    static constexpr const char* inputBusName = "in";
    static constexpr const char* outputBusName = "out";

    /** Builds the tree's nodes and cables; faults are logged on "lua" and
        skipped. Then connects each probe path (NODE.PORT) to a bus of its own.
        The resources and the environment must outlive the graph. */
    StereoGraph (const DataTree& audioTree, ProjectResources& resources, const EngineEnvironmentView& environment,
                 const std::vector<juce::String>& probes = {});

    /** The first probe path that names no audio output, or nothing. */
    const std::optional<juce::String>& getUnknownProbe() const noexcept { return unknownProbe; }

    /** Prepares the graph for blocks of up to blockSize samples; false (logged) on a cycle. */
    bool prepare (double sampleRate, int blockSize);

    /** The processing order with each node's name and latency in samples, then the buffer count. */
    void printPlan (std::ostream& out) const;

    /** Processes one block from the input (nothing for silence) into the
        output; both have the context's sample count; the input has two
        channels, the output two more for each probe, in order. */
    void process (const BlockContext& context, std::optional<juce::dsp::AudioBlock<const float>> input,
                  juce::dsp::AudioBlock<float> output);

private:
    AudioGraph graph;
    // Declared after the graph, whose nodes it points to.
    AudioGraphIO io;
    std::optional<juce::String> unknownProbe;

    JUCE_DECLARE_NON_COPYABLE (StereoGraph)
};
} // namespace tolvin::graph_run
