/*
 * Renders a project's graph offline, one block at a time on the calling thread. The constructor
 * completes the tree and configures the engine before installing the tree; findUnknownName can
 * then compare the command line with the result. After that, render repeats one cycle whose order
 * matters: changes to the tree and input come before processing, and reading back comes after it.
 * Bus positions are a shared convention between makeBusLayout and render.
 */
#include "tools/graph_run/engine_render.h"

#include "engine/audio_graph_io.h"
#include "foundation/identifiers.h"
#include "nodes/factory/audio_node_factory.h"

#include <juce_events/juce_events.h>

#include <ostream>

namespace tolvin::graph_run
{
namespace
{
    constexpr int numChannels = 2;
    constexpr auto stereo = static_cast<int> (ChannelLayout::stereo);

    // Probe 0 gets "__probe0". parseBusInput refuses names that begin with "__", so an --input bus
    // cannot share one.
    juce::String probeBusName (std::size_t probe)
    {
        return "__probe" + juce::String (probe);
    }

    // The order of the pushes fixes the indices render works with: input 0 is "in" and the --input
    // buses follow, output 0 is "out" and probe p is output p + 1.
    AudioBusLayout makeBusLayout (const Options& options, const EngineRunOptions& engineOptions)
    {
        AudioBusLayout layout;
        layout.audioInputs.push_back ({ EngineRender::inputBusName, stereo });
        for (const auto& input : engineOptions.buses)
            layout.audioInputs.push_back ({ input.bus, stereo });
        layout.audioOutputs.push_back ({ EngineRender::outputBusName, stereo });
        for (std::size_t probe = 0; probe < options.probes.size(); ++probe)
            layout.audioOutputs.push_back ({ probeBusName (probe), stereo });
        if (options.notes)
            layout.eventInputNames.push_back (EngineRender::notesInputName);
        return layout;
    }

    /** Gives the tree a cable from each probed output to its bus. */
    void addProbeCables (const DataTree& audioTree, const std::vector<juce::String>& probes)
    {
        auto tree = audioTree;
        for (std::size_t probe = 0; probe < probes.size(); ++probe)
            tree.addChild (DataTree (ids::Cable, { { ids::objectName, probeBusName (probe) },
                                                   { ids::from, probes[probe] },
                                                   { ids::to, probeBusName (probe) } }),
                           -1, nullptr);
    }

    /** Whether a "Cable" at any depth below the tree comes from the bus. */
    bool hasCableFrom (const DataTree& tree, const juce::String& bus)
    {
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);
            if ((child.getType() == ids::Cable && child.getProperty (ids::from).toString() == bus)
                || hasCableFrom (child, bus))
                return true;
        }
        return false;
    }

    /** Runs every call posted to the message thread so far: the last one posted marks the end. */
    void runPostedCalls()
    {
        // The marker is queued behind the calls already waiting, so once it has run they have too.
        // It may hold a reference to the local because the loop does not end before then.
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        while (! reached)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
} // namespace

// Both option structs are kept by reference and must outlive this object, as must the resources
// the factory lambda captures. The member order matters too: hostParameters is declared before
// engine, so it exists when the engine is given it.
EngineRender::EngineRender (const DataTree& audio, ProjectResources& resources, const Options& renderOptions,
                            const EngineRunOptions& runOptions)
    : audioTree (audio), options (renderOptions), engineOptions (runOptions),
      engine ([&resources] (const DataTree& tree, const EngineEnvironmentView& view)
              { return AudioNodeFactory::create (tree, resources, view); },
              hostParameters, false)
{
    // Done before install, so that the tree handed over already holds the probe cables.
    addProbeCables (audioTree, options.probes);
    engine.setBusLayout (makeBusLayout (options, engineOptions));
    engine.setNonRealtime (! engineOptions.realtime);
    engine.setProcessingFormat (options.sampleRate, options.getMaxBlockSize());
    engine.install (audioTree);
}

std::optional<juce::String> EngineRender::findUnknownName() const
{
    for (const auto& probe : options.probes)
    {
        // A port that exists is not enough: the cast also turns away names of ports that are not
        // audio outputs. The first wrong name ends the search.
        const auto found = engine.getGraph().findPort (probe);
        if (! found || dynamic_cast<const AudioOutput*> (found->port) == nullptr)
            return "--probe " + probe + " names no audio output";
    }

    for (const auto& input : engineOptions.buses)
        if (! hasCableFrom (audioTree, input.bus))
            return "--input " + input.bus + ": no cable below app.audio comes from " + input.bus;
    return std::nullopt;
}

void EngineRender::printPlan (std::ostream& out) const
{
    const auto& graph = engine.getGraph();
    out << "processing order:\n";
    for (const auto* node : graph.getProcessingOrder())
    {
        // The terminal node is where the graph reaches the output bus: it goes by the bus's name.
        const auto name = graph.getNodeName (*node);
        out << "  " << (name == AudioGraphIO::terminalName ? juce::String (outputBusName) : name).toStdString()
            << " (latency " << node->getLatency() << ")\n";
    }
    out << "buffers: " << graph.getBufferCount() << '\n';
}

bool EngineRender::render (const std::vector<juce::AudioFormatReader*>& inputs, GraphEventPlayer& events,
                           const std::vector<Event>& notes, const std::vector<GraphWatch>& watches,
                           const BlockSink& sink)
{
    const auto maxBlockSize = options.getMaxBlockSize();
    // The buffers are sized once for the longest block and reused. With two probes there are three
    // outputs and so six channels: 0 and 1 for "out", 2 and 3 for the first probe, 4 and 5 for the
    // second.
    std::vector<juce::AudioBuffer<float>> in (inputs.size(), juce::AudioBuffer<float> (numChannels, maxBlockSize));
    const auto numOutputs = 1 + options.probes.size();
    juce::AudioBuffer<float> out (numChannels * static_cast<int> (numOutputs), maxBlockSize);
    std::vector<juce::dsp::AudioBlock<const float>> inputBlocks (inputs.size());
    std::vector<juce::dsp::AudioBlock<float>> outputBlocks (numOutputs);
    juce::StringArray watched;
    // One queue or none, to match the event input that makeBusLayout adds just when there are
    // notes.
    std::vector<EventQueue> blockNotes (options.notes ? 1 : 0);
    auto nextNote = notes.begin();

    BlockContext context;
    context.bpm = engineOptions.bpm;
    context.isPlaying = engineOptions.playing;
    for (int block = 0; block < options.blocks; ++block)
    {
        const auto blockSize = options.getBlockSize (block);
        const auto length = static_cast<std::size_t> (blockSize);
        context.numSamples = blockSize;
        context.timeInSeconds = static_cast<double> (context.timeInSamples) / options.sampleRate;
        // Beats since the start: 1.5 seconds at 120 BPM give 1.5 * 120 / 60 = 3. Without --playing
        // the position stays at 0, while timeInSamples still advances and keeps files and notes
        // moving.
        context.ppqPosition = engineOptions.playing ? context.timeInSeconds * engineOptions.bpm / 60.0 : 0.0;
        events.applyBefore (block);

        for (std::size_t bus = 0; bus < inputs.size(); ++bus)
        {
            // Cleared first, so a bus with a null reader passes an empty block.
            inputBlocks[bus] = {};
            if (inputs[bus] == nullptr)
                continue;
            // The reader writes zeros past the file's end, and a mono file on both channels.
            if (! inputs[bus]->read (&in[bus], 0, blockSize, context.timeInSamples, true, true))
                return false;
            inputBlocks[bus] = juce::dsp::AudioBlock<const float> (in[bus]).getSubBlock (0, length);
        }
        // The views are narrowed to this block's length, which can be less than the buffer's.
        for (std::size_t bus = 0; bus < numOutputs; ++bus)
            outputBlocks[bus] = juce::dsp::AudioBlock<float> (out)
                                    .getSubsetChannelBlock (bus * numChannels, numChannels)
                                    .getSubBlock (0, length);

        if (! blockNotes.empty())
        {
            blockNotes[0].clear();
            // nextNote carries over between blocks, which is why the notes must be in time order.
            // Times become offsets into the block: in a block of 256 from sample 512, a note at
            // 600 gets 88, and one at 768 waits for the next block.
            for (; nextNote != notes.end() && nextNote->time < context.timeInSamples + blockSize; ++nextNote)
                blockNotes[0].emplace_back (*nextNote).time =
                    static_cast<std::int32_t> (nextNote->time - context.timeInSamples);
        }

        engine.processBlock (context, inputBlocks, outputBlocks, blockNotes);
        engine.update();
        runPostedCalls();

        // Read only after the update and the posted calls, since those bring the nodes' writes
        // back to the tree.
        watched.clearQuick();
        for (const auto& watch : watches)
            watched.add (readWatchedCell (watch));
        // The sink has to go by blockSize: after a shorter block, the rest of the buffer does not
        // belong to it.
        if (! sink ({ out, blockSize, watched }))
            return false;
        context.timeInSamples += blockSize;
    }
    return true;
}
} // namespace tolvin::graph_run
