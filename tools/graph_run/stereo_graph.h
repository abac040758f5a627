#pragma once

#include "engine/audio_graph.h"
#include "engine/audio_graph_io.h"

#include <juce_dsp/juce_dsp.h>

#include <iosfwd>
#include <optional>

namespace tolvin
{
class ProjectResources;
}

namespace tolvin::graph_run
{
/** An "AudioGraph" tree built through the node factory into a graph behind a
    stereo input bus "in" and a stereo output bus "out", which its cables
    reach by those names. Not copyable. */
class StereoGraph
{
public:
    static constexpr const char* inputBusName = "in";
    static constexpr const char* outputBusName = "out";

    /** Builds the tree's nodes and cables; faults are logged on "lua" and
        skipped. The resources and the environment must outlive the graph. */
    StereoGraph (const DataTree& audioTree, ProjectResources& resources, const EngineEnvironmentView& environment);

    /** Prepares the graph for blocks of up to blockSize samples; false (logged) on a cycle. */
    bool prepare (double sampleRate, int blockSize);

    /** The processing order with each node's name and latency in samples, then the buffer count. */
    void printPlan (std::ostream& out) const;

    /** Processes one block from the input (nothing for silence) into the
        output; both have the context's sample count and two channels. */
    void process (const BlockContext& context, std::optional<juce::dsp::AudioBlock<const float>> input,
                  juce::dsp::AudioBlock<float> output);

private:
    AudioGraph graph;
    // Declared after the graph, whose nodes it points to.
    AudioGraphIO io;

    JUCE_DECLARE_NON_COPYABLE (StereoGraph)
};
} // namespace tolvin::graph_run
