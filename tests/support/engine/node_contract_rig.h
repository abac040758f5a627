#pragma once

#include "engine/engine_environment.h"
#include "foundation/lockfree_thread_pool_job_collector.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "tests/support/engine/node_contract_case.h"
#include "tests/support/engine/node_contract_events.h"
#include "tests/support/engine/test_graph.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvin::test
{
/** The node of one contract case in a test graph of its own, as an engine
    would hold it: made through the case's creator from the case's tree with
    project resources holding the factory's builders, a worker with a job
    collector and a real engine environment (arena, real-time Lua state on
    demand, timing set by prepare), and the factory's creation function for
    its inner graphs. Each audio input has a source of the case's layout
    (the main input's, or the others'), each modulation input a mono one,
    each events input a queue on the environment's real-time memory; a
    block feeds every source noise, a constant or silence, and every events
    input the contract's event pattern or nothing.

    The rig is fed and checked on the test's thread and processed on another
    (processBlock, the processing thread's part). */
class NodeContractRig
{
public:
    /** A processing format: the rate and the longest block. */
    struct Format
    {
        double sampleRate;
        int maxBlockSize;
    };

    /** The longest block of any format: the size of every buffer. */
    static constexpr int largestBlock = 512;

    /** What the sources carry in a block. */
    enum class Feed
    {
        noise,
        constant,
        silence
    };

    /** A property to set inside a block, as the engine sets its copy's changes. */
    struct Change
    {
        DataTree target;
        juce::Identifier property;
        juce::var value;
    };

    /** A parameter child of the node's tree and the values the contract sets it to. */
    struct ParameterSweep
    {
        juce::String name;
        DataTree child;
        std::vector<juce::var> values;
    };

    explicit NodeContractRig (const NodeContractCase& contractCase);

    /** Prepares the sources and the node for the format, and the environment's timing. */
    void prepare (const Format& format);

    /** The test thread's part of a block: every buffer refilled with the
        stale pattern, the sources begun and fed; the modulation sources
        only when modulated, else they are silent; the events inputs the
        block's pattern with events (for a case that holds a note, a note on
        at the first sample), else nothing. */
    void feed (int numSamples, Feed what, float constant = 0.0f, bool modulated = true, bool withEvents = true);

    /** The processing thread's part: the changes set, the node reset when
        asked, its output events cleared (as a graph's owner does), the
        block processed, the finished state asked, all counted. */
    void processBlock (int numSamples, const std::vector<Change>& changes, bool resetFirst);

    /** The test thread's part after a block: notes what the main input held. */
    void recordMainInput (int numSamples);

    /** The "bypass" parameter child, or null when the node has none. */
    DataTree getBypass() const;
    /** Every "NumberParameter" and "ChoiceParameter" child, with the values
        the contract tries: +1e30 and -1e30 for numbers, then each exposed
        value or choice. The values stay held by the rig. */
    std::vector<ParameterSweep> getParameterSweeps();
    /** Holds a value for the rig's life, so that replacing it in the tree frees nothing; returns it. */
    juce::var hold (juce::var value);

    /** The node's audio outputs, main output first. */
    const std::vector<AudioOutput*>& getOutputs() const noexcept { return outputs; }
    /** The node's events outputs. */
    const std::vector<EventsOutput*>& getEventOutputs() const noexcept { return eventOutputs; }
    /** The main input's samples as the node read them, every block since
        construction one after the other (empty without a main input). */
    const std::array<std::vector<float>, 2>& getMainInputHistory() const noexcept { return mainInputHistory; }
    /** The main input's channels, 0 without one. */
    std::size_t getMainInputChannels() const noexcept;

    DataTree tree;
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources;
    LockfreeThreadPoolJobCollector jobCollector;
    EngineEnvironment environment;
    TestGraph graph { largestBlock };
    std::unique_ptr<AudioProcessorNode> node;

    /** What the last processBlock counted, and the state the node answered. */
    std::size_t realtimeCalls = 0;
    std::string_view firstRealtimeCall;
    int finishedState = AudioProcessorNode::cannotTell;

private:
    AudioOutput& addSource (ChannelLayout layout, std::vector<AudioOutput*>& into);
    void feedSource (AudioOutput& source, int numSamples, Feed what, float constant);
    float nextNoise() noexcept;

    std::vector<AudioOutput*> sources;
    std::vector<AudioOutput*> modulationSources;
    std::vector<AudioOutput*> outputs;
    std::vector<EventsOutput*> eventOutputs;
    ContractEventPattern eventPattern { environment };
    bool holdsNote = false;
    std::vector<std::unique_ptr<EventQueue>> eventQueues;
    std::vector<std::unique_ptr<EventsOutput>> eventSources;
    std::vector<juce::var> heldValues;
    std::array<std::vector<float>, 2> mainInputHistory;
    std::uint32_t noiseState = 1;
};
} // namespace tolvin::test
