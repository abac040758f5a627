#pragma once

#include "engine/audio_processor_node.h"
#include "engine/block_context.h"
#include "engine/engine_environment_view.h"
#include "engine/node_type_table.h"
#include "foundation/data_tree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvin
{
/** A set of processing nodes under unique names and the connections between
    their ports. Preparing it orders the nodes, bypasses pass-through
    junctions, delays the connections that arrive early, wires the ports,
    prepares the nodes and plans which port buffers share memory; then it
    processes blocks node by node.

    THREADS
    The graph takes no locks. addNode, the connect calls, clear, prepare,
    reset and setNonRealtime run on the thread that owns the structure;
    process runs on the processing thread; the owner keeps the two apart.
    process allocates nothing and locks nothing. */
class AudioGraph
{
public:
    /** A port as found by its dotted path (node name, a dot, port name). */
    struct PortReference
    {
        juce::String path;
        AudioProcessorNode* node = nullptr;
        Port* port = nullptr;
    };

    /** A connection from an output port to an input port. */
    struct Connection
    {
        PortReference source;
        PortReference destination;
    };

    /** The order of every connection set: connections from the same port
        by destination path, all others by source path (code points). */
    struct ConnectionOrder
    {
        bool operator() (const Connection& a, const Connection& b) const;
    };

    /** Connections in ConnectionOrder, free of equal elements. */
    using ConnectionSet = std::set<Connection, ConnectionOrder>;

    /** The pending description: named nodes (not owned) and the connections of each kind. */
    struct Topology
    {
        std::unordered_map<juce::String, AudioProcessorNode*> nodes;
        /** AudioOutput to AudioInput. */
        ConnectionSet audio;
        /** AudioOutput to ModParameter. */
        ConnectionSet modulation;
        /** EventsOutput to EventsInput. */
        ConnectionSet events;
    };

    /** A prepared graph: the processing order, the ordering edges and each
        node's accumulated latency (its own plus its input latency). */
    struct ProcessingState
    {
        std::vector<AudioProcessorNode*> order;
        std::vector<std::pair<AudioProcessorNode*, AudioProcessorNode*>> edges;
        std::vector<std::pair<AudioProcessorNode*, std::int32_t>> accumulated;
    };

    /** Which pool buffer each audio port uses; buffer 0 is the shared silent one. */
    struct BufferPlan
    {
        std::unordered_map<PortWithBuffer*, std::uint64_t> buffers;
        static constexpr std::uint64_t silentIndex = 0;
        /** The number of buffers, the silent one included; 0 before the first plan. */
        std::uint64_t bufferCount = 0;
    };

    /** Bus names to port paths, looked up for every cable end before it is resolved. */
    using AliasTable = std::map<juce::String, juce::String>;

    /** Told when a node asks for a new preparation (latency or structure changed). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void graphChanged() = 0;
    };

    AudioGraph();
    ~AudioGraph();

    /** Takes the node under the name. A name equal to an existing one, or one
        that is the other's prefix followed by a dot (fx and fx.eq), is logged
        and the node destroyed. Returns true when the graph took the node. */
    bool addNode (std::unique_ptr<AudioProcessorNode> node, const juce::String& name);

    /** The port a dotted path names, trying every dot from the left as the end
        of the node name; nothing when no node and port match. */
    std::optional<PortReference> findPort (const juce::String& path) const;

    /** Each queues a connection of its kind and asks for a new preparation;
        false when an equal connection is already pending. The caller checks
        the port classes. */
    bool connectAudio (const PortReference& source, const PortReference& destination);
    bool connectModulation (const PortReference& source, const PortReference& destination);
    bool connectEvents (const PortReference& source, const PortReference& destination);

    /** Whether an events connection into this node's port is pending. */
    bool hasEventsConnectionInto (const PortReference& destination) const;

    /** The owner told of node changes, or null. */
    void setListener (Listener* newListener) noexcept;

    /** Passes a change of the mode on to every node when prepared. */
    void setNonRealtime (bool isNonRealtime);

    /** Prepares the graph, rebuilding it when something changed; returns
        whether it is prepared afterwards (false on a cycle). */
    bool prepare (double sampleRate, int maxBlockSize);
    bool isPrepared() const noexcept;

    /** Processes one block; does nothing unless prepared. Processing thread. */
    void process (const BlockContext& context);

    /** Resets every node when prepared. */
    void reset();
    /** Drops every node's musical state when prepared. */
    void softReset();
    /** Resets one node's ports and the node; it initialises again before its next block. */
    void resetNode (AudioProcessorNode& node);

    /** The nodes that produce events, in the order they were added. */
    const std::vector<AudioProcessorNode*>& getEventProducers() const noexcept;

    /** Removes and destroys every node and connection. */
    void clear();

    /** The prepared processing order; empty when unprepared. */
    std::span<AudioProcessorNode* const> getProcessingOrder() const noexcept;
    /** The node's name in the pending topology, or a delay node's name; empty when unknown. */
    juce::String getNodeName (const AudioProcessorNode& node) const;
    /** The buffers of the last plan, the silent one included; 0 before the first full preparation. */
    std::uint64_t getBufferCount() const noexcept;

    /** Builds the nodes and cables of an "AudioGraph" tree into the graph:
        nested graphs first, then nodes, then cables, faults logged and skipped.
        Node names get the prefix (empty at the top). Message thread. */
    static void build (AudioGraph& graph, const DataTree& tree, const NodeCreationFunction& createNode,
                       const EngineEnvironmentView& environment, const AliasTable& aliases, const juce::String& prefix);
    /** Builds one nested "AudioGraph" child under the prefix extended by its name. */
    static void buildNestedGraph (AudioGraph& graph, const DataTree& child, const NodeCreationFunction& createNode,
                                  const EngineEnvironmentView& environment, const AliasTable& aliases,
                                  const juce::String& prefix);
    /** Creates and adds the node of one "Node" child. */
    static void buildNode (AudioGraph& graph, const DataTree& child, const NodeCreationFunction& createNode,
                           const EngineEnvironmentView& environment, const juce::String& prefix);
    /** Resolves and connects the ends of one "Cable" child. */
    static void buildCable (AudioGraph& graph, const DataTree& child, const AliasTable& aliases,
                            const juce::String& prefix);

    /** What removePassThroughs knows of one pass-through while bypassing it. */
    struct PassThroughRecord;

    /** Full preparation's first pass: connects every source of a PassThru
        straight to its destinations, keeping a pass-through only where that
        would merge two equal connections. */
    static Topology removePassThroughs (Topology topology);

    /** Full preparation's second pass: prepares every node once in a trial
        order to learn the latencies and returns a copy of the topology in
        which a new delay node (owned by latencyNodes from then on) delays
        every audio and modulation connection that arrives early. Events
        connections needing delay are logged. Nothing on a cycle. */
    static std::optional<Topology> compensateLatency (const Topology& topology, double sampleRate, int maxBlockSize,
                                                      std::vector<std::unique_ptr<AudioProcessorNode>>& latencyNodes);

private:
    /** Marks the graph stale and tells the owner when a node changes. */
    class NodeListener final : public AudioProcessorNode::Listener
    {
    public:
        explicit NodeListener (bool& needsPrepareFlag) noexcept : needsPrepare (needsPrepareFlag) {}

        void latencyChanged (int newLatency) override;
        void nodeChanged() override;

        AudioGraph::Listener* graphListener = nullptr;

    private:
        bool& needsPrepare;
    };

    /** The reference to a node's port of that name under the node's name. */
    static PortReference makePortReference (const juce::String& nodeName, AudioProcessorNode& node,
                                            const juce::Identifier& portName);
    /** Wires the ports, orders the nodes and prepares them; nothing on a cycle (the wiring is undone then). */
    static std::optional<ProcessingState> buildProcessingState (const Topology& topology, double sampleRate,
                                                                int maxBlockSize);
    static void prepareNodes (ProcessingState& processingState, double sampleRate, int maxBlockSize);
    /** Empties the connection lists of these nodes' input ports. */
    static void tearDown (std::span<AudioProcessorNode* const> wiredNodes);
    static BufferPlan makeBufferPlan (const ProcessingState& processingState);

    bool connect (ConnectionSet& connections, const PortReference& source, const PortReference& destination);
    bool fullPrepare (double sampleRate, int maxBlockSize);
    void dropState();
    void allocatePool();
    void assignBuffers();

    std::vector<std::unique_ptr<AudioProcessorNode>> nodes;
    std::vector<std::unique_ptr<AudioProcessorNode>> latencyNodes;
    Topology topology;
    bool needsPrepare = true;
    NodeListener nodeListener { needsPrepare };
    std::optional<ProcessingState> state;
    std::vector<AudioProcessorNode*> eventProducers;
    std::unique_ptr<float[]> pool;
    std::uint64_t poolBlockSize = 0;
    std::uint64_t poolBufferCount = 0;
    BufferPlan plan;
    bool nonRealtime = false;
    // The names of the prepared topology, delay nodes included; for getNodeName.
    std::unordered_map<juce::String, AudioProcessorNode*> preparedNames;
    // Every part of a node name before one of its dots, with a name that has it; for addNode's clash test.
    std::unordered_map<juce::String, juce::String> dottedPrefixes;
    // The ports that pending events connections lead into.
    std::unordered_set<const Port*> eventsDestinations;

    JUCE_DECLARE_NON_COPYABLE (AudioGraph)
};
} // namespace tolvin
