#pragma once

#include "engine/audio_bus_layout.h"
#include "engine/audio_graph.h"
#include "engine/audio_graph_io.h"
#include "engine/engine_environment.h"
#include "foundation/data_tree_fifo.h"

#include <atomic>
#include <memory>
#include <optional>

namespace tolvin
{
/** Everything the processing thread reads of one built graph: the real-time
    copy of the audio object with the mirror that keeps it in step, the
    graph's environment (arena, real-time Lua state, timing), the graph, its
    terminals and the bus layout they were made for. The engine builds a new
    one for every install and rebuild, off the lock, and hands it to the
    processing thread in one exchange.

    A generation without a graph (a refused object, memory exhausted) may
    share the mirror of the one before it: the processing thread never
    touches its mirror, and the message thread drains it only between reads.

    THREADS
    Built and destroyed on the message thread; once current, its graph and
    the copy's side of the mirror belong to the processing thread. Not copyable. */
class AudioEngineGeneration
{
public:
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

    /** A generation without graph over the mirror, made for that layout. */
    AudioEngineGeneration (std::shared_ptr<DataTreeFIFO> mirror, const AudioBusLayout& layout);
    ~AudioEngineGeneration();

    /** Whether a graph was built: environment and terminals present. */
    bool isBuilt() const noexcept { return environment.has_value() && io.has_value(); }
    /** Whether the processing thread runs it: built, with a terminal and a prepared graph. */
    bool isPlayable() const noexcept;

    /** Destroys the terminals, the graph's nodes and the environment, in that order. */
    void releaseGraph();

    const std::shared_ptr<DataTreeFIFO> mirror;
    const AudioBusLayout busLayout;
    std::optional<EngineEnvironment> environment;
    // Declared before the graph, which points to it until it goes.
    GraphListener graphListener;
    AudioGraph graph;
    // Declared after the graph, whose nodes it points to.
    std::optional<AudioGraphIO> io;

    JUCE_DECLARE_NON_COPYABLE (AudioEngineGeneration)
};
} // namespace tolvin
