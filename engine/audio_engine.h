#pragma once

#include "engine/audio_bus_layout.h"
#include "engine/audio_engine_generation.h"
#include "engine/automation_pass.h"
#include "engine/block_context.h"
#include "engine/count_report.h"
#include "engine/host_parameter_ticker.h"
#include "engine/idle_reset_timer.h"
#include "engine/node_type_table.h"
#include "foundation/allocation_filter.h"
#include "foundation/child_change_filter.h"
#include "foundation/lockfree_thread_pool_job_collector.h"
#include "foundation/number_parameter_change_filter.h"
#include "foundation/realtime_exchange.h"
#include "foundation/ref_counted_property_filter.h"
#include "foundation/sample_set_filter.h"
#include "foundation/unique_function.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace tolvin
{
/** Runs a project's "audio" object as an audio graph. The object (edited on
    the message thread) is mirrored into a real-time copy through a data-tree
    FIFO; the graph is built from the copy with the owner's node-creation
    function, given an arena sized for its event scripts, terminals for the
    current bus layout, and prepared for at most 128 samples a block. The
    engine binds the owner's host parameters to the "automation" object at
    every install and keeps the housekeeping running: the copy's changes back
    to the main tree, parameter gestures, the collectors and the idle reset.

    A structural change of the main tree (an added or removed child) installs
    the tree again; a change of a polyphony node's voices, an oversampler's
    stages or a fixed sample rate rebuilds the graph.

    Every install and rebuild (a new bus layout or processing format, a graph
    that asks to be prepared again) builds a new generation: a fresh copy of
    the main tree with its mirror, an environment, a graph and its terminals,
    built and prepared on the message thread while the processing thread goes
    on rendering the current one. The new generation then becomes current in
    one pointer exchange under the spin lock; the one it replaced is
    destroyed on the message thread once the processing thread has finished
    every block that may still use it.

    THREADS
    Everything but processBlock runs on the message thread. processBlock
    tries the spin lock once per block and never waits: a block that finds
    it held (an exchange, the idle reset) is answered with silence and
    counted. Not copyable. */
class AudioEngine final : private juce::Timer, public juce::AsyncUpdater
{
public:
    /** Bytes of real-time memory that one running event script is given. */
    static constexpr std::uint64_t arenaBytesPerEventScript = 768000;
    /** The arena's size when the scripts need less. */
    static constexpr std::uint64_t minimumArenaBytes = 3145728;
    /** Larger arenas are refused as exhausted memory before anything is allocated. */
    static constexpr std::uint64_t maximumArenaBytes = std::uint64_t { 1 } << 30;
    /** The longest block the graph is prepared for, whatever the driver asks. */
    static constexpr int maximumPreparedBlockSize = 128;
    /** The deepest nesting of nodes below the audio object that a graph may have. */
    static constexpr int maximumNesting = 32;
    /** The interval of the update while the audio object has children. */
    static constexpr int updateIntervalMs = 16;
    /** The interval of the collectors of values the copy may still use. */
    static constexpr int garbageCollectionIntervalMs = 5000;
    /** The interval of the collector of finished pool jobs. */
    static constexpr int jobCollectionIntervalMs = 2000;
    /** What the graph is prepared for until a driver says otherwise. */
    static constexpr double defaultSampleRate = 10000.0;
    static constexpr int defaultMaxBlockSize = 1;

    /** The arena size for that many event scripts: max (n × 768000, 3145728)
        bytes, saturating rather than overflowing. */
    static std::uint64_t getArenaBytes (std::uint64_t eventScripts) noexcept;

    /** An engine without graph. createNode makes the nodes (it must outlive
        the engine, with what it captures); the host parameters are borrowed
        and must outlive the engine; reuseHostParameterSlots selects slot
        binding (false for projects of the desktop program); onGraphRebuilt,
        when not empty, runs after every install, rebuildLocked and rebuild for a
        new processing format. clock
        times the parameter gestures (JUCE's millisecond counter when empty). */
    AudioEngine (NodeCreationFunction createNode, juce::AudioProcessorParameterGroup& hostParameters,
                 bool reuseHostParameterSlots, UniqueFunction<void()> onGraphRebuilt = {},
                 MillisecondCounter clock = {});
    ~AudioEngine() override;

    /** Mirrors the audio object and builds everything from it: the graph, the
        host parameter bindings and the update. A type other than "AudioGraph"
        or nodes nested deeper than 32 levels are logged on "lua" and leave no
        graph. */
    void install (const DataTree& audioObject);

    /** The "automation" object the next install binds the host parameters to (null for none). */
    void setAutomationTree (const DataTree& tree);

    /** Takes a layout that differs from the current one and rebuilds when a graph is built. */
    void setBusLayout (const AudioBusLayout& layout);

    /** What a driver calls before it processes: stores the sample rate and
        the longest block it will hand in, and rebuilds (with onGraphRebuilt)
        when a graph is built. */
    void setProcessingFormat (double sampleRate, int maxBlockSize);

    /** Whether the graph runs non-realtime (a render that may wait for what
        nodes load in the background) or in real time (the default: such
        nodes go on without it); a built graph is rebuilt with the mode. */
    void setNonRealtime (bool isNonRealtime);

    /** Rebuilds and runs onGraphRebuilt when set. (The rebuild holds the
        lock only for the exchange, as every rebuild does.) */
    void rebuildLocked();

    /** One block from a driver, on its processing thread: it applies the
        main tree's pending changes to the copy, brings in the input blocks
        (one per input bus of the layout, in order; a missing or channel-less
        block is silence) and the events (one queue per event input of the
        layout, in order, times from the block's first sample; a missing one
        has none), processes the graph and writes each output bus
        into its block (one per output bus, in order), counting every block.
        A block longer than the prepared size is processed in pieces of that
        size; before each piece the graph's event producers are emptied and
        every event input takes the events of the piece (a time outside the
        block counts as its nearest sample; events the real-time memory
        cannot take are dropped and counted). Without a prepared graph, or when the lock is held (a missed
        block, counted), the outputs are cleared. Takes the lock with one try
        and never waits; allocates nothing beyond what the copy's changes
        allocate. */
    void processBlock (const BlockContext& context, std::span<const juce::dsp::AudioBlock<const float>> inputs,
                       std::span<const juce::dsp::AudioBlock<float>> outputs, std::span<const EventQueue> events = {});

    /** The spin lock of the exchange: while the message thread holds it,
        blocks miss (silence, counted) rather than wait. */
    void lockGraph() noexcept { generations.getLock().take(); }
    void unlockGraph() noexcept { generations.getLock().release(); }

    /** The blocks answered with silence because the lock was held, since construction. Any thread. */
    std::uint64_t getMissedBlocks() const noexcept { return generations.getMissedReads(); }
    /** What logs the missed blocks once a second while their count grows. */
    CountReport& getMissedBlockReport() noexcept { return missedBlockReport; }

    /** The events dropped since construction because the real-time memory
        could not hold them, over every generation. Any thread. */
    std::uint64_t getDroppedEvents() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }
    /** What logs the dropped events once a second while their count grows. */
    CountReport& getDroppedEventsReport() noexcept { return droppedEventsReport; }

    /** What the update timer runs every 16 ms: ends quiet parameter gestures,
        writes the host's values into their targets, applies the copies'
        changes to the main tree, logs what the nodes' parameters corrected
        on the processing thread (flushParameterMessages); without a driver, or without a graph that
        a driver would run, it also applies the main tree's changes to the
        copy between blocks; a graph that asked to be prepared again is
        rebuilt. Tests may call it directly. */
    void update();
    /** Whether the update timer runs (while the installed object has children). */
    bool isUpdateRunning() const noexcept { return isTimerRunning(); }

    /** The timer that resets the nodes of an idle graph every 250 ms. */
    IdleResetTimer& getIdleResetTimer() noexcept { return idleResetTimer; }

    /** The current graph. Its structure stays as it is while it is current,
        so the message thread may read it; its nodes belong to the processing
        thread while a driver runs. */
    const AudioGraph& getGraph() const noexcept { return current().graph; }
    /** The environment of the built graph, or null without one. */
    const EngineEnvironment* getEnvironment() const noexcept;
    /** The terminals of the built graph, or null without one. */
    const AudioGraphIO* getIO() const noexcept;
    /** The real-time copy of the installed object (null before the first install). */
    const DataTree& getRealtimeCopy() const noexcept { return current().mirror->getTreeB(); }
    const AudioBusLayout& getBusLayout() const noexcept { return busLayout; }

private:
    void timerCallback() override { update(); }
    void handleAsyncUpdate() override;

    AudioEngineGeneration& current() const noexcept { return *generations.getCurrent(); }
    /** A mirror over the engine's filters, with null trees. */
    std::shared_ptr<DataTreeFIFO> makeMirror();
    /** A generation without graph over a fresh copy of the main tree; the
        current copy stops following the main tree. */
    std::unique_ptr<AudioEngineGeneration> makeGeneration (const DataTree& mainTree);
    /** Builds and prepares the generation's graph from its copy; false, with
        no graph, when the copy nests too deeply (logged). */
    bool buildGraph (AudioEngineGeneration& next);
    /** The environment, terminals, graph and preparation; no graph when memory runs out (logged). */
    void buildAndPrepare (AudioEngineGeneration& next);
    /** Hands the main tree's changes that arrived meanwhile to a fresh copy
        and makes next current. */
    void exchange (std::unique_ptr<AudioEngineGeneration> next);
    /** A new generation from the current main tree. */
    void rebuild();
    /** Makes a generation without graph current; the mirror stays. */
    void releaseGraph();
    /** Destroys the generations the processing thread is past, their copies' changes applied first. */
    void collectRetired();
    /** The idle reset: resetWhenIdle on every node of the prepared graph, between blocks. */
    void resetIdleNodes();
    /** Ends quiet gestures, writes host values and applies every copy's changes to the main tree. */
    void tickHostParametersAndDrainCopies();
    /** Forgets the collectors' entries and registers those of a fresh copy. */
    void registerCopy (const DataTree& copy);

    AllocationFilter allocationFilter;
    RefCountedPropertyFilter refCountedPropertyFilter;
    SampleSetFilter sampleSetFilter;
    ChildChangeFilter childChangeFilter;
    std::array<NumberParameterChangeFilter, 4> numberFilters;
    UniqueFunction<void()> onGraphRebuilt;
    // Every generation's environment counts into it; declared before them.
    std::atomic<std::uint64_t> droppedEvents { 0 };
    // Never without a current generation once constructed.
    RealtimeExchange<AudioEngineGeneration> generations;
    CountReport missedBlockReport;
    CountReport droppedEventsReport;
    IdleResetTimer idleResetTimer;
    NodeCreationFunction createNode;
    LockfreeThreadPoolJobCollector jobCollector;
    DataTree automationTree;
    HostParameterTicker ticker;
    AutomationPass automation;
    AudioBusLayout busLayout;
    double sampleRate = defaultSampleRate;
    int maxBlockSize = defaultMaxBlockSize;
    bool nonRealtime = false;

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
} // namespace tolvin
