#pragma once

#include "engine/audio_engine.h"
#include "tools/graph_run/engine_run_options.h"
#include "tools/graph_run/graph_events.h"
#include "tools/graph_run/graph_run_options.h"
#include "tools/graph_run/graph_watch.h"
#include "tools/graph_run/rendered_files.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iosfwd>
#include <optional>
#include <vector>

namespace tolvin
{
class ProjectResources;
}

namespace tolvin::graph_run
{
/** A project's app.audio run by an AudioEngine as an offline driver runs it:
    the engine mirrors the tree, builds its graph through the node factory
    behind a stereo input bus "in", one more for each --input NAME, a stereo
    output bus "out" and one more for each probe (a node's audio output,
    reached by a cable the tree is given), and is prepared for the render's
    rate and longest block, non-realtime unless --realtime. Every block goes
    through AudioEngine::processBlock on this (the message) thread; between
    blocks the engine's update and the calls posted to the message thread
    run, so that what the nodes write comes back to the main tree. Not
    copyable. */
class EngineRender
{
public:
    static constexpr const char* inputBusName = "in";
    static constexpr const char* outputBusName = "out";

    /** Builds and prepares the graph; faults are logged on "lua" and
        skipped. The resources must outlive the render. */
    EngineRender (const DataTree& audioTree, ProjectResources& resources, const Options& options,
                  const EngineRunOptions& engineOptions);

    /** What the command line names that the graph lacks, said in one line: a
        probe that is no audio output, an input bus that no cable comes from. */
    std::optional<juce::String> findUnknownName() const;

    /** Whether a graph was built and prepared (not on a cycle). */
    bool isPrepared() const noexcept { return engine.getIO() != nullptr; }

    /** The processing order with each node's name and latency in samples, then the buffer count. */
    void printPlan (std::ostream& out) const;

    /** Renders every block: the events due before it set on the main tree,
        each input bus fed from its reader (in bus order: "in", then the
        --input buses; silence for a null reader, zeros past a file's end, a
        mono file on both channels), the notes of the block (times from the
        render's first sample, in order) fed to the event input "events"
        that --notes adds, the block processed, the engine
        updated, then the outputs and the watched cells handed to the sink.
        False when a file cannot be read or the sink fails. */
    bool render (const std::vector<juce::AudioFormatReader*>& inputs, GraphEventPlayer& events,
                 const std::vector<Event>& notes, const std::vector<GraphWatch>& watches, const BlockSink& sink);

    /** The event input that --notes feeds, which cables reach as "events". */
    static constexpr const char* notesInputName = "events";

private:
    const DataTree audioTree;
    const Options& options;
    const EngineRunOptions& engineOptions;
    juce::AudioProcessorParameterGroup hostParameters;
    AudioEngine engine;

    JUCE_DECLARE_NON_COPYABLE (EngineRender)
};
} // namespace tolvin::graph_run
