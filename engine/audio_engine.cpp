#include "engine/audio_engine.h"

#include "engine/event_script_count.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/tree_depth.h"

#include <algorithm>
#include <limits>

namespace tolvin
{
namespace
{
    /** Sets the filter's suppress flag for its life and restores the previous value. */
    class ScopedAllocationSuppression
    {
    public:
        explicit ScopedAllocationSuppression (AllocationFilter& f) : filter (f), previous (f.isSuppressed())
        {
            filter.setSuppressed (true);
        }
        ~ScopedAllocationSuppression() { filter.setSuppressed (previous); }

        ScopedAllocationSuppression (const ScopedAllocationSuppression&) = delete;
        ScopedAllocationSuppression& operator= (const ScopedAllocationSuppression&) = delete;

    private:
        AllocationFilter& filter;
        bool previous;
    };

    template <typename Visit>
    void forEachNode (const DataTree& tree, Visit&& visit)
    {
        visit (tree);
        for (int i = 0; i < tree.getNumChildren(); ++i)
            forEachNode (tree.getChild (i), visit);
    }
} // namespace

std::uint64_t AudioEngine::getArenaBytes (std::uint64_t eventScripts) noexcept
{
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    const auto bytes =
        eventScripts > largest / arenaBytesPerEventScript ? largest : eventScripts * arenaBytesPerEventScript;
    return std::max (bytes, minimumArenaBytes);
}

AudioEngine::AudioEngine (NodeCreationFunction nodeCreation, juce::AudioProcessorParameterGroup& hostParameters,
                          bool reuseHostParameterSlots, UniqueFunction<void()> rebuilt, MillisecondCounter clock)
    : childChangeFilter (
        [this]
        {
            // install replaces the mirror's main tree, so it gets a handle of its own.
            const auto mainTree = mirror.getTreeA();
            install (mainTree);
        },
        isSampleSetChildChange),
      numberFilters { {
          { "Polyphony", "numVoices", [this] { rebuildLocked(); } },
          { "KeyboardPolyphony", "numVoices", [this] { rebuildLocked(); } },
          { "Oversampler", "numStages", [this] { rebuildLocked(); } },
          { "FixedSampleRate", "sampleRate", [this] { rebuildLocked(); } },
      } },
      mirror ({ &sampleSetFilter, &refCountedPropertyFilter, &childChangeFilter, &numberFilters[0], &numberFilters[1],
                &numberFilters[2], &numberFilters[3] },
              { &allocationFilter }, {}, {}),
      onGraphRebuilt (std::move (rebuilt)), createNode (std::move (nodeCreation)),
      ticker (clock ? std::move (clock) : MillisecondCounter ([] { return juce::Time::getMillisecondCounter(); })),
      automation (hostParameters, reuseHostParameterSlots)
{
    refCountedPropertyFilter.getCollector().startTimer (garbageCollectionIntervalMs);
    sampleSetFilter.getCollector().startTimer (garbageCollectionIntervalMs);
    jobCollector.startTimer (jobCollectionIntervalMs);
    graph.setListener (&graphListener);
}

AudioEngine::~AudioEngine()
{
    stopTimer();
    cancelPendingUpdate();
}

void AudioEngine::install (const DataTree& audioObject)
{
    const ScopedSpinFlag held (lock);
    releaseGraph();

    if (audioObject.getType() != ids::AudioGraph)
    {
        luaError ("Top level Audio object must have type 'AudioGraph'. Got: {}", audioObject.getType().toString());
        return;
    }

    const auto copy = mirror.setTree (audioObject, [this] (DataTree& fresh) { registerCopy (fresh); });

    if (isTreeDeeperThan (copy, maximumNesting))
    {
        luaError ("AudioGraph nesting is too deep. Maximum supported nesting is {}", maximumNesting);
        return;
    }

    rebuild();
    automation.run (audioObject, automationTree);

    if (copy.getNumChildren() > 0)
        startTimer (updateIntervalMs);
    else
        stopTimer();

    if (onGraphRebuilt)
        onGraphRebuilt();
}

void AudioEngine::setAutomationTree (const DataTree& tree)
{
    automationTree = tree;
}

void AudioEngine::setBusLayout (const AudioBusLayout& layout)
{
    const ScopedSpinFlag held (lock);
    if (layout == busLayout)
        return;

    busLayout = layout;
    if (environment.has_value() && io.has_value())
        rebuild();
}

void AudioEngine::setProcessingFormat (double newSampleRate, int newMaxBlockSize)
{
    const ScopedSpinFlag held (lock);
    sampleRate = newSampleRate;
    maxBlockSize = std::max (1, newMaxBlockSize);

    if (! environment.has_value() || ! io.has_value())
        return;

    rebuild();
    if (onGraphRebuilt)
        onGraphRebuilt();
}

void AudioEngine::rebuildLocked()
{
    const ScopedSpinFlag held (lock);
    rebuild();
    if (onGraphRebuilt)
        onGraphRebuilt();
}

void AudioEngine::handleAsyncUpdate()
{
    const ScopedSpinFlag held (lock);
    rebuild();
}

void AudioEngine::update()
{
    tickHostParametersAndDrainCopy();

    // Without a driver nothing else drains the changes bound for the copy, and their ring would fill.
    const bool withoutDriver = idleResetTimer.isIdle();
    const bool graphChanged = graphListener.takeChange();

    if (! withoutDriver && ! graphChanged)
        return;

    const ScopedSpinFlag held (lock);
    if (withoutDriver)
        mirror.queueToB().processPendingMessages();
    if (graphChanged)
        prepare();
}

void AudioEngine::rebuild()
{
    releaseGraph();
    const auto& copy = mirror.getTreeB();

    try
    {
        // Applied before counting: a changed voice count that asked for this rebuild may still be waiting.
        mirror.queueToB().processPendingMessages();
        const auto arenaBytes = getArenaBytes (countEventScripts (copy));

        // Refused before anything is allocated: no machine this runs on gives the real-time side more.
        if (arenaBytes > maximumArenaBytes)
            throw std::bad_alloc();

        environment.emplace (static_cast<std::size_t> (arenaBytes));
        io.emplace (&graph, busLayout);
        AudioGraph::build (graph, copy, createNode, { &*environment, &jobCollector }, io->getAliases(), {});
        {
            const ScopedAllocationSuppression suppressed (allocationFilter);
            tickHostParametersAndDrainCopy();
        }
        prepare();
    }
    catch (const std::bad_alloc&)
    {
        luaError ("Realtime memory exhausted. Can't initialize AudioGraph.\nHint: You may have too many "
                  "EventScripts, or be using too much memory in one of them.");
        releaseGraph();
    }
}

void AudioEngine::prepare()
{
    const auto blockSize = std::min (maxBlockSize, maximumPreparedBlockSize);

    if (environment.has_value() && io.has_value())
        environment->setTiming (sampleRate, blockSize);

    if (! graph.prepare (sampleRate, blockSize))
        releaseGraph();

    graphListener.takeChange();
}

void AudioEngine::releaseGraph()
{
    io.reset();
    graph.clear();
    environment.reset();
}

void AudioEngine::tickHostParametersAndDrainCopy()
{
    ticker.tick (automation.getScriptParameters(), [this] { mirror.queueToA().processPendingMessages(); });
}

void AudioEngine::registerCopy (const DataTree& copy)
{
    sampleSetFilter.getCollector().clear();
    refCountedPropertyFilter.getCollector().clear();
    forEachNode (copy,
                 [&] (const DataTree& node)
                 {
                     sampleSetFilter.registerTree (node, copy);
                     refCountedPropertyFilter.registerTree (node, copy);
                 });
}
} // namespace tolvin
