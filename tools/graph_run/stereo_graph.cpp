#include "tools/graph_run/stereo_graph.h"

#include "nodes/factory/audio_node_factory.h"
#include "tools/graph_run/stereo_bus_layout.h"

#include <ostream>

namespace tolvin::graph_run
{
StereoGraph::StereoGraph (const DataTree& audioTree, ProjectResources& resources,
                          const EngineEnvironmentView& environment)
    : io (&graph, makeStereoBusLayout (inputBusName, outputBusName))
{
    const NodeCreationFunction createNode = [&resources] (const DataTree& tree, const EngineEnvironmentView& view)
    { return AudioNodeFactory::create (tree, resources, view); };
    AudioGraph::build (graph, audioTree, createNode, environment, io.getAliases(), {});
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
    for (const auto& injected : io.getInjectedInputs())
        injected.node->setExternalInput (input);
    io.getTerminal()->setDestination (0, output);
    graph.process (context);
}
} // namespace tolvin::graph_run
