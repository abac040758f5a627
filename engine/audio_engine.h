#pragma once

#include "engine/audio_bus_layout.h"
#include "engine/audio_graph.h"
#include "engine/audio_graph_io.h"
#include "engine/automation_pass.h"
#include "engine/block_context.h"
#include "engine/engine_environment.h"
#include "engine/host_parameter_ticker.h"
#include "engine/idle_reset_timer.h"
#include "engine/node_type_table.h"
#include "foundation/allocation_filter.h"
#include "foundation/child_change_filter.h"
#include "foundation/data_tree_fifo.h"
#include "foundation/lockfree_thread_pool_job_collector.h"
#include "foundation/number_parameter_change_filter.h"
#include "foundation/ref_counted_property_filter.h"
#include "foundation/sample_set_filter.h"
#include "foundation/spin_flag.h"
#include "foundation/unique_function.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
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

    THREADS
    Everything but processBlock runs on the message thread. The spin lock
    guards the graph, its environment and its terminals between the message
    thread (install, rebuild, prepare, setBusLayout, the idle reset) and the
    thread that calls processBlock. Not copyable. */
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
        when not empty, runs after every install and locked rebuild. clock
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

    /** Under the lock, takes a layout that differs from the current one and
        rebuilds when a graph is built. */
    void setBusLayout (const AudioBusLayout& layout);

    /** What a driver calls before it processes: under the lock, stores the
        sample rate and the longest block it will hand in, and rebuilds (with
        onGraphRebuilt) when a graph is built. */
    void setProcessingFormat (double sampleRate, int maxBlockSize);

    /** Takes the lock, rebuilds, runs onGraphRebuilt when set, releases the lock. */
    void rebuildLocked();

    /** One block from a driver, on its processing thread: under the lock it
        applies the main tree's pending changes to the copy, brings in the
        input blocks (one per input bus of the layout, in order; a missing or
        channel-less block is silence), processes the graph and writes each
        output bus into its block (one per output bus, in order), counting
        every block. A block longer than the prepared size is processed in
        pieces of that size. Without a prepared graph the outputs are cleared.
        Allocates nothing beyond what the copy's changes allocate. */
    void processBlock (const BlockContext& context, std::span<const juce::dsp::AudioBlock<const float>> inputs,
                       std::span<const juce::dsp::AudioBlock<float>> outputs);

    /** The spin lock over the graph, its environment and its terminals. */
    void lockGraph() noexcept { lock.take(); }
    void unlockGraph() noexcept { lock.release(); }

    /** What the update timer runs every 16 ms: ends quiet parameter gestures,
        writes the host's values into their targets, applies the copy's
        changes to the main tree; without a driver it also applies the main
        tree's changes to the copy under the lock; a graph that asked for it
        is prepared again. Tests may call it directly. */
    void update();
    /** Whether the update timer runs (while the installed object has children). */
    bool isUpdateRunning() const noexcept { return isTimerRunning(); }

    /** The timer that resets the nodes of an idle graph every 250 ms. */
    IdleResetTimer& getIdleResetTimer() noexcept { return idleResetTimer; }

    /** The graph; read it with the lock held or while no driver runs. */
    const AudioGraph& getGraph() const noexcept { return graph; }
    /** The environment of the built graph, or null without one. */
    const EngineEnvironment* getEnvironment() const noexcept { return environment ? &*environment : nullptr; }
    /** The terminals of the built graph, or null without one. */
    const AudioGraphIO* getIO() const noexcept { return io ? &*io : nullptr; }
    /** The real-time copy of the installed object (null before the first install). */
    const DataTree& getRealtimeCopy() const noexcept { return mirror.getTreeB(); }
    const AudioBusLayout& getBusLayout() const noexcept { return busLayout; }

private:
    /** Notes, from any thread, that the graph asked for a new preparation. */
    class GraphListener final : public AudioGraph::Listener
    {
    public:
        void graphChanged() override { changed.store (true, std::memory_order_release); }
        /** Whether a change was noted since the last call. */
        bool takeChange() noexcept { return changed.exchange (false, std::memory_order_acq_rel); }

    private:
        std::atomic<bool> changed { false };
    };

    void timerCallback() override { update(); }
    void handleAsyncUpdate() override;

    /** The steps below run with the lock held. */
    void rebuild();
    void prepare();
    void releaseGraph();
    /** Ends quiet gestures, writes host values and applies the copy's changes to the main tree. */
    void tickHostParametersAndDrainCopy();
    /** Forgets the collectors' entries and registers those of a fresh copy. */
    void registerCopy (const DataTree& copy);

    AllocationFilter allocationFilter;
    RefCountedPropertyFilter refCountedPropertyFilter;
    SampleSetFilter sampleSetFilter;
    ChildChangeFilter childChangeFilter;
    std::array<NumberParameterChangeFilter, 4> numberFilters;
    DataTreeFIFO mirror;
    UniqueFunction<void()> onGraphRebuilt;
    SpinFlag lock;
    std::optional<EngineEnvironment> environment;
    // Declared before the graph, which points to it until it goes.
    GraphListener graphListener;
    AudioGraph graph;
    // Declared after the graph, whose nodes it points to.
    std::optional<AudioGraphIO> io;
    IdleResetTimer idleResetTimer { lock, graph };
    NodeCreationFunction createNode;
    LockfreeThreadPoolJobCollector jobCollector;
    DataTree automationTree;
    HostParameterTicker ticker;
    AutomationPass automation;
    AudioBusLayout busLayout;
    double sampleRate = defaultSampleRate;
    int maxBlockSize = defaultMaxBlockSize;

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
} // namespace tolvin
