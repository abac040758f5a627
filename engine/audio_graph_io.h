#pragma once

#include "engine/audio_bus_layout.h"
#include "engine/audio_graph.h"
#include "engine/inject_audio_node.h"
#include "engine/inject_events_node.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <memory_resource>
#include <vector>

namespace tolvin
{
/** Attaches a graph to the outside world for one bus layout: a node per audio
    input bus and per event input, the terminal node with an input per audio
    output bus, and the aliases through which cables name the buses.

    The graph owns the nodes; the adapter only points at those the graph took
    (a bus whose name the graph refused has none) and must not outlive them.
    Each block the driver attaches the incoming blocks to the inject nodes,
    hands the event inputs their events and attaches the outgoing blocks to
    the terminal before the graph processes. */
class AudioGraphIO
{
public:
    /** The name of the node whose inputs are the audio output buses. */
    static constexpr const char* terminalName = "__TerminalNode";

    /** Copies each enabled output bus's input into the block the driver attached. */
    class TerminalNode final : public AudioProcessorNode
    {
    public:
        /** One audio output bus. */
        struct Output
        {
            AudioBusLayout::Bus bus;
            /** Named after the bus, accepting exactly its layout. */
            std::unique_ptr<AudioInput> input;
            /** Where the block goes; empty until the driver sets one. */
            juce::dsp::AudioBlock<float> destination;
        };

        /** A node with one input per bus, in bus order. */
        explicit TerminalNode (const std::vector<AudioBusLayout::Bus>& buses);

        /** The buses' records, in bus order. */
        const std::vector<Output>& getOutputs() const noexcept { return busOutputs; }
        /** Sets where the output of that index goes; processing thread, before the graph processes. */
        void setDestination (std::size_t index, juce::dsp::AudioBlock<float> block) noexcept;

        /** A silent input clears its destination; disabled buses are left alone. */
        void process (const BlockContext& context) override;

    private:
        std::vector<Output> busOutputs;
    };

    /** An audio input bus and the node the graph took for it. */
    struct InjectedInput
    {
        AudioBusLayout::Bus bus;
        InjectAudioNode* node = nullptr;
    };

    /** An event input and the node the graph took for it. */
    struct InjectedEvents
    {
        juce::String name;
        InjectEventsNode* node = nullptr;
    };

    /** Adds the terminal, then a node per audio input bus and per event input
        (under their names, their queues on eventMemory), and fills the
        aliases. Message thread. */
    AudioGraphIO (AudioGraph* graph, const AudioBusLayout& layout, std::pmr::memory_resource& eventMemory);

    /** Bus and event input names to the port paths cables reach them by. */
    const AudioGraph::AliasTable& getAliases() const noexcept { return aliases; }
    /** The audio input buses the graph took, in bus order. */
    const std::vector<InjectedInput>& getInjectedInputs() const noexcept { return injectedInputs; }
    /** The event inputs the graph took, in order. */
    const std::vector<InjectedEvents>& getInjectedEvents() const noexcept { return injectedEvents; }
    /** The terminal node, or null when the graph refused it. */
    TerminalNode* getTerminal() const noexcept { return terminal; }
    /** The graph the adapter was made for. */
    AudioGraph* getGraph() const noexcept { return graph; }

private:
    std::vector<InjectedInput> injectedInputs;
    std::vector<InjectedEvents> injectedEvents;
    AudioGraph::AliasTable aliases;
    AudioGraph* graph;
    TerminalNode* terminal = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AudioGraphIO)
};
} // namespace tolvin
