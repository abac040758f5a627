#include "engine/audio_graph_io.h"

namespace tolvin
{
namespace
{
    /** Hands the node to the graph; the node while the graph holds it, else null (it is destroyed). */
    template <typename Node>
    Node* addToGraph (AudioGraph& graph, std::unique_ptr<Node> node, const juce::String& name)
    {
        auto* added = node.get();
        return graph.addNode (std::move (node), name) ? added : nullptr;
    }

    juce::String portPath (const juce::String& nodeName, const juce::String& portName)
    {
        return nodeName + "." + portName;
    }
} // namespace

AudioGraphIO::AudioGraphIO (AudioGraph* graphToAttach, const AudioBusLayout& layout,
                            std::pmr::memory_resource& eventMemory)
    : graph (graphToAttach)
{
    terminal = addToGraph (*graph, std::make_unique<TerminalNode> (layout.audioOutputs), terminalName);

    for (const auto& bus : layout.audioInputs)
        if (auto* node =
                addToGraph (*graph, std::make_unique<InjectAudioNode> (ChannelLayout (bus.channelLayout)), bus.name))
            injectedInputs.push_back ({ bus, node });

    for (const auto& name : layout.eventInputNames)
        if (auto* node = addToGraph (*graph, std::make_unique<InjectEventsNode> (eventMemory), name))
            injectedEvents.push_back ({ name, node });

    // Later assignments win: an output bus named like an input bus leads to the terminal.
    for (const auto& bus : layout.audioInputs)
        aliases[bus.name] = portPath (bus.name, ids::audioOut.toString());
    for (const auto& name : layout.eventInputNames)
        aliases[name] = portPath (name, ids::eventsOut.toString());
    for (const auto& bus : layout.audioOutputs)
        aliases[bus.name] = portPath (terminalName, bus.name);
}
} // namespace tolvin
