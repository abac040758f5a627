/*
 * Builds the audio graph from the main tree on the message thread and replaces it while the
 * processing thread goes on playing. An install and a rebuild take the same path: makeGeneration
 * copies the tree through a new mirror, buildGraph fills the generation from that copy, and
 * exchange makes it current. The replaced generation is retired, and its copy's last changes are
 * drained into the main tree before it goes. The filters belong to the engine and serve every
 * mirror, so the current copy has to stop following the tree before the next one is made.
 */
#include "engine/audio_engine.h"

#include "engine/event_script_count.h"
#include "engine/parameter_messages.h"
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
        // The old value is read before the flag is raised, so a scope opened inside another leaves
        // the flag raised when it ends.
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

    /** Lets a copy that no other thread reads yet carry its changes to the main tree at once, for its life. */
    class ScopedCopyChangesAtOnce
    {
    public:
        explicit ScopedCopyChangesAtOnce (DataTreeFIFO& m) : mirror (m) { mirror.applyCopyChangesAtOnce (true); }
        // Switches off rather than restoring, so two of these scopes over one mirror must not
        // nest.
        ~ScopedCopyChangesAtOnce() { mirror.applyCopyChangesAtOnce (false); }

        ScopedCopyChangesAtOnce (const ScopedCopyChangesAtOnce&) = delete;
        ScopedCopyChangesAtOnce& operator= (const ScopedCopyChangesAtOnce&) = delete;

    private:
        DataTreeFIFO& mirror;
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
    // The division tests for overflow before the product is formed. Four scripts need 3072000
    // bytes and get the minimum of 3145728; five get 3840000.
    const auto bytes =
        eventScripts > largest / arenaBytesPerEventScript ? largest : eventScripts * arenaBytesPerEventScript;
    return std::max (bytes, minimumArenaBytes);
}

AudioEngine::AudioEngine (NodeCreationFunction nodeCreation, juce::AudioProcessorParameterGroup& hostParameters,
                          bool reuseHostParameterSlots, UniqueFunction<void()> rebuilt, MillisecondCounter clock)
    : childChangeFilter (
        [this]
        {
            // install replaces the current mirror, so it gets a handle of its own.
            const auto mainTree = current().mirror->getTreeA();
            install (mainTree);
        },
        isSampleSetChildChange),
      numberFilters { {
          { "Polyphony", "numVoices", [this] { rebuildLocked(); } },
          { "KeyboardPolyphony", "numVoices", [this] { rebuildLocked(); } },
          { "Oversampler", "numStages", [this] { rebuildLocked(); } },
          { "FixedSampleRate", "sampleRate", [this] { rebuildLocked(); } },
      } },
      onGraphRebuilt (std::move (rebuilt)),
      missedBlockReport (
          [this] { return generations.getMissedReads(); }, [] (std::uint64_t missed)
          { log (LoggerId::general, logWarn, "Audio engine: {} blocks missed while the graph changed", missed); }),
      droppedEventsReport (
          [this] { return getDroppedEvents(); }, [] (std::uint64_t dropped)
          { log (LoggerId::general, logWarn, "Events: {} events dropped: real-time memory exhausted", dropped); }),
      idleResetTimer ([this] { resetIdleNodes(); }), createNode (std::move (nodeCreation)),
      ticker (clock ? std::move (clock) : MillisecondCounter ([] { return juce::Time::getMillisecondCounter(); })),
      automation (hostParameters, reuseHostParameterSlots)
{
    refCountedPropertyFilter.getCollector().startTimer (garbageCollectionIntervalMs);
    sampleSetFilter.getCollector().startTimer (garbageCollectionIntervalMs);
    jobCollector.startTimer (jobCollectionIntervalMs);
    // current() dereferences without a check, so a generation with null trees is put in place
    // here. There is no earlier one whose changes would need draining.
    generations.exchange (std::make_unique<AudioEngineGeneration> (makeMirror(), busLayout),
                          [] (AudioEngineGeneration&) {});
}

AudioEngine::~AudioEngine()
{
    // Both could still call into the engine while its members are being destroyed, so they are
    // stopped first.
    stopTimer();
    cancelPendingUpdate();
}

// The pointer leads into the current generation, so it must be fetched again after an install or
// rebuild.
const EngineEnvironment* AudioEngine::getEnvironment() const noexcept
{
    const auto& environment = current().environment;
    return environment ? &*environment : nullptr;
}

const AudioGraphIO* AudioEngine::getIO() const noexcept
{
    const auto& io = current().io;
    return io ? &*io : nullptr;
}

// A wrong type or too deep a tree ends the install early: the automation bindings and the timer
// stay as they were, and the callback does not run. Exhausted memory does not end it, since
// buildGraph still returns true, and the remaining steps run without a graph.
void AudioEngine::install (const DataTree& audioObject)
{
    if (audioObject.getType() != ids::AudioGraph)
    {
        luaError ("Top level Audio object must have type 'AudioGraph'. Got: {}", audioObject.getType().toString());
        releaseGraph();
        return;
    }

    auto next = makeGeneration (audioObject);
    // Read now, because next is empty once it has been moved into exchange.
    const auto hasChildren = next->mirror->getTreeB().getNumChildren() > 0;
    const auto built = buildGraph (*next);
    exchange (std::move (next));
    if (! built)
        return;

    // Follows the build, which has written the nodes' parameter objects back into the main tree by
    // now.
    automation.run (audioObject, automationTree);

    if (hasChildren)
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
    if (layout == busLayout)
        return;

    busLayout = layout;
    if (current().isBuilt())
        rebuild();
}

void AudioEngine::setProcessingFormat (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    // A length of 0 or less counts as 1. The values are not compared with the old ones, so once a
    // graph is built each call rebuilds it.
    maxBlockSize = std::max (1, newMaxBlockSize);

    if (! current().isBuilt())
        return;

    rebuild();
    if (onGraphRebuilt)
        onGraphRebuilt();
}

void AudioEngine::setNonRealtime (bool isNonRealtime)
{
    if (isNonRealtime == nonRealtime)
        return;

    nonRealtime = isNonRealtime;
    if (current().isBuilt())
        rebuild();
}

void AudioEngine::rebuildLocked()
{
    rebuild();
    if (onGraphRebuilt)
        onGraphRebuilt();
}

// Requests triggered before the message loop gets here merge into one rebuild. Unlike
// rebuildLocked, this does not run onGraphRebuilt.
void AudioEngine::handleAsyncUpdate()
{
    rebuild();
}

void AudioEngine::update()
{
    tickHostParametersAndDrainCopies();
    // What the nodes' parameters corrected on the processing thread.
    flushParameterMessages();
    collectRetired();

    if (current().graphListener.takeChange())
    {
        rebuild();
        return;
    }

    // Without a driver nothing else drains the changes bound for the copy, and their ring would fill; nor does a
    // driver drain a copy whose graph it does not run.
    if (idleResetTimer.isIdle() || ! current().isPlayable())
        generations.runBetweenReads ([] (AudioEngineGeneration* generation)
                                     { generation->mirror->queueToB().processPendingMessages(); });
}

std::shared_ptr<DataTreeFIFO> AudioEngine::makeMirror()
{
    return std::make_shared<DataTreeFIFO> (
        DataTreeFIFO::FilterList { &sampleSetFilter, &refCountedPropertyFilter, &childChangeFilter, &numberFilters[0],
                                   &numberFilters[1], &numberFilters[2], &numberFilters[3] },
        DataTreeFIFO::FilterList { &allocationFilter }, DataTreeFIFO::FilterList {}, DataTreeFIFO::FilterList {});
}

// Whoever calls this must go on to exchange, because the current copy no longer gets the main
// tree's edits.
std::unique_ptr<AudioEngineGeneration> AudioEngine::makeGeneration (const DataTree& mainTree)
{
    // Its copy is about to be replaced: the changes the new copy's build writes back to the main tree must not reach
    // it, nor be seen twice by the filters.
    current().mirror->stopFollowingTreeA();

    auto mirror = makeMirror();
    mirror->setTree (mainTree, [this] (DataTree& fresh) { registerCopy (fresh); });
    return std::make_unique<AudioEngineGeneration> (std::move (mirror), busLayout);
}

bool AudioEngine::buildGraph (AudioEngineGeneration& next)
{
    const auto& copy = next.mirror->getTreeB();
    if (isTreeDeeperThan (copy, maximumNesting))
    {
        luaError ("AudioGraph nesting is too deep. Maximum supported nesting is {}", maximumNesting);
        return false;
    }

    // No other thread reads the copy yet: what the nodes write into it (their parameter objects, made or
    // corrected) reaches the main tree at once, without warnings and without host notifications.
    const ScopedCopyChangesAtOnce atOnce (*next.mirror);
    const ScopedAllocationSuppression suppressed (allocationFilter);
    ticker.tick (automation.getScriptParameters(), [&] { buildAndPrepare (next); });
    return true;
}

void AudioEngine::buildAndPrepare (AudioEngineGeneration& next)
{
    try
    {
        const auto& copy = next.mirror->getTreeB();
        // 1398 scripts need 1073664000 bytes and stay under the limit of 1073741824; 1399 are
        // refused.
        const auto arenaBytes = getArenaBytes (countEventScripts (copy));

        // Refused before anything is allocated: no machine this runs on gives the real-time side more.
        if (arenaBytes > maximumArenaBytes)
            throw std::bad_alloc();

        // The order matters: the terminals draw on the environment's real-time memory, and the
        // graph is built with both.
        auto& environment = next.environment.emplace (static_cast<std::size_t> (arenaBytes), &droppedEvents);
        auto& io = next.io.emplace (&next.graph, next.busLayout, environment.getRealtimeMemory());
        AudioGraph::build (next.graph, copy, createNode, { &environment, &jobCollector }, io.getAliases(), {});

        // A driver that announces 512 samples gets a graph prepared for 128, and processBlock then
        // cuts its blocks into four.
        const auto blockSize = std::min (maxBlockSize, maximumPreparedBlockSize);
        environment.setTiming (sampleRate, blockSize);
        next.graph.setNonRealtime (nonRealtime);
        if (! next.graph.prepare (sampleRate, blockSize))
            next.releaseGraph();
        // Discards a change noted during the build, which update would otherwise answer with
        // another rebuild.
        next.graphListener.takeChange();
    }
    catch (const std::bad_alloc&)
    {
        luaError ("Realtime memory exhausted. Can't initialize AudioGraph.\nHint: You may have too many "
                  "EventScripts, or be using too much memory in one of them.");
        next.releaseGraph();
    }
}

// releaseGraph hands in the current mirror again. The processing thread may be working on that
// copy, so its queue must not be drained from here; only a copy that is new to that thread is
// brought up to date.
void AudioEngine::exchange (std::unique_ptr<AudioEngineGeneration> next)
{
    // Nothing else reads a fresh copy yet; whatever reaches the main tree from now on waits for the processing thread.
    if (next->mirror != current().mirror)
        next->mirror->queueToB().processPendingMessages();

    generations.exchange (std::move (next),
                          [] (AudioEngineGeneration& retired) { retired.mirror->queueToA().processPendingMessages(); });
}

void AudioEngine::rebuild()
{
    const auto mainTree = current().mirror->getTreeA();
    auto next = makeGeneration (mainTree);
    // A build that fails is exchanged in as well. That leaves no graph, but a copy that follows
    // the main tree, so a later edit can start a new build.
    buildGraph (*next);
    exchange (std::move (next));
}

void AudioEngine::releaseGraph()
{
    exchange (std::make_unique<AudioEngineGeneration> (current().mirror, busLayout));
}

void AudioEngine::collectRetired()
{
    generations.collectRetired ([] (AudioEngineGeneration& retired)
                                { retired.mirror->queueToA().processPendingMessages(); });
}

void AudioEngine::resetIdleNodes()
{
    collectRetired();
    // Holds the lock while it visits the nodes, so a block that arrives meanwhile is missed and
    // stays silent.
    generations.runBetweenReads (
        [] (AudioEngineGeneration* generation)
        {
            if (generation->graph.isPrepared())
                for (auto* node : generation->graph.getProcessingOrder())
                    node->resetWhenIdle();
        });
}

void AudioEngine::tickHostParametersAndDrainCopies()
{
    ticker.tick (automation.getScriptParameters(),
                 [this]
                 {
                     // The retired copies' changes are older than the current one's.
                     const auto drain = [] (AudioEngineGeneration& generation)
                     { generation.mirror->queueToA().processPendingMessages(); };
                     // A value that a retired copy set to 1 and the current one to 2 must end as 2
                     // in the main tree. After releaseGraph both may share a mirror, whose second
                     // drain then finds little or nothing.
                     generations.forEachRetired (drain);
                     drain (current());
                 });
}

void AudioEngine::registerCopy (const DataTree& copy)
{
    // Cleared once, before the walk: successive copies share the collectors, and the last copy's
    // entries would otherwise stay beside the new ones.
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
