/*
 * Builds a node graph from the tree, wires each probed port to an extra stereo output bus, and
 * renders blocks with those buses side by side in one output block. The constructor does the
 * building and wiring, and prepare comes before the first process. A probe's index ties everything
 * together: it gives the bus name, the bus position and the pair of output channels.
 */
#include "tools/graph_run/stereo_graph.h"

#include "engine/audio_output.h"
#include "nodes/factory/audio_node_factory.h"
#include "tools/graph_run/stereo_bus_layout.h"

#include <ostream>

namespace tolvin::graph_run
{
namespace
{
    constexpr std::size_t numChannels = 2;

    // Used both to declare the bus and to look up its port, so the two always agree; probe 0 gives
    // "__probe0".
    juce::String probeBusName (std::size_t probe)
    {
        return "__probe" + juce::String (probe);
    }

    // The main output stays first, so probe p is output bus p + 1.
    AudioBusLayout makeProbedStereoLayout (std::size_t numProbes)
    {
        auto layout = makeStereoBusLayout (StereoGraph::inputBusName, StereoGraph::outputBusName);
        for (std::size_t probe = 0; probe < numProbes; ++probe)
            layout.audioOutputs.push_back ({ probeBusName (probe), static_cast<int> (ChannelLayout::stereo) });
        return layout;
    }
} // namespace

StereoGraph::StereoGraph (const DataTree& audioTree, ProjectResources& resources,
                          const EngineEnvironmentView& environment, const std::vector<juce::String>& probes)
    : io (&graph, makeProbedStereoLayout (probes.size()))
{
    const NodeCreationFunction createNode = [&resources] (const DataTree& tree, const EngineEnvironmentView& view)
    { return AudioNodeFactory::create (tree, resources, view); };
    AudioGraph::build (graph, audioTree, createNode, environment, io.getAliases(), {});

    for (std::size_t probe = 0; probe < probes.size(); ++probe)
    {
        const auto source = graph.findPort (probes[probe]);
        const auto bus = graph.findPort (juce::String (AudioGraphIO::terminalName) + "." + probeBusName (probe));
        // The null check has to come before the cast, which turns down ports that are not audio
        // outputs. The first failure ends the loop and leaves later probes unconnected.
        if (! source || dynamic_cast<AudioOutput*> (source->port) == nullptr || ! bus
            || ! graph.connectAudio (*source, *bus))
        {
            unknownProbe = probes[probe];
            return;
        }
    }
}

bool StereoGraph::prepare (double sampleRate, int blockSize)
{
    return graph.prepare (sampleRate, blockSize);
}

void StereoGraph::printPlan (std::ostream& out) const
{
    out << "processing order:\n";
    for (const auto* node : graph.getProcessingOrder())
        out << "  " << graph.getNodeName (*node).toStdString() << " (latency " << node->getLatency() << ")\n";
    out << "buffers: " << graph.getBufferCount() << '\n';
}

void StereoGraph::process (const BlockContext& context, std::optional<juce::dsp::AudioBlock<const float>> input,
                           juce::dsp::AudioBlock<float> output)
{
    // Inputs and destinations are set again on every call, before the graph runs, because the
    // caller's blocks may differ each time.
    for (const auto& injected : io.getInjectedInputs())
        injected.node->setExternalInput (input);
    // Bus 0 takes channels 0 and 1, and the second probe, bus 2, takes 4 and 5.
    for (std::size_t bus = 0; bus < io.getTerminal()->getOutputs().size(); ++bus)
        io.getTerminal()->setDestination (bus, output.getSubsetChannelBlock (bus * numChannels, numChannels));
    graph.process (context);
}
} // namespace tolvin::graph_run
