/*
 * Runs an inner graph of nodes at a rate and block length chosen by a policy, inside an outer
 * graph's block. Outer signals enter through streams on the root node, audio by way of converters
 * and modulation by way of delays; the terminal node converts the results into the exposed
 * outputs. connectExposures makes or reuses the streams, prepare sizes them and works out the
 * latency, and process runs the inner graph, whose root and terminal nodes do the conversion.
 * Streams made by new wiring need a prepare before the next process.
 */
#include "engine/resampled_audio_graph.h"

#include "foundation/logging.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    /** The inner inputs an outer output feeds through the exposed ports, in wiring order. */
    struct Feed
    {
        const AudioOutput* source = nullptr;
        std::vector<AudioGraph::PortReference> destinations;
    };

    /** What the outer connections into the exposed ports of class Exposed ask for: one feed per outer
        output, each to the inner ports of class Inner that its exposed ports name. */
    template <typename Inner, typename Exposed>
    std::vector<Feed> collectFeeds (const AudioGraph& innerGraph, const std::vector<std::unique_ptr<Exposed>>& exposed)
    {
        // Grouping by source lets one stream serve several inner ports. With output A connected to
        // exposed ports p and q, and B to q, the result is A with {p, q} and B with {q}.
        std::vector<Feed> feeds;

        for (const auto& port : exposed)
        {
            const auto found = innerGraph.findPort (port->getName().toString());
            if (! found || dynamic_cast<Inner*> (found->port) == nullptr)
                continue;

            for (const auto* source : port->getSources())
            {
                auto feed =
                    std::find_if (feeds.begin(), feeds.end(), [&] (const Feed& f) { return f.source == source; });
                if (feed == feeds.end())
                    feed = feeds.insert (feeds.end(), Feed { source, {} });

                // Keeps the destinations free of duplicates, which hasShapeOf depends on when it
                // compares sizes.
                if (std::none_of (feed->destinations.begin(), feed->destinations.end(),
                                  [&] (const auto& d) { return d.port == found->port; }))
                    feed->destinations.push_back (*found);
            }
        }

        return feeds;
    }

    /** Whether the stream is connected to exactly the feed's destinations. */
    template <typename Stream>
    bool hasShapeOf (const Stream& stream, const Feed& feed)
    {
        // Neither list holds a port twice, so equal sizes and a match for each feed destination
        // mean the same set, in whatever order.
        return stream.destinations.size() == feed.destinations.size()
               && std::all_of (feed.destinations.begin(), feed.destinations.end(),
                               [&] (const auto& d) {
                                   return std::find (stream.destinations.begin(), stream.destinations.end(), d.port)
                                          != stream.destinations.end();
                               });
    }

    /** Points a stream at every feed: a free stream of the same shape takes it, else makeStream adds one
        that connect wires to the feed's destinations. Streams no feed takes keep no source. */
    template <typename Stream, typename MakeStream, typename Connect>
    void assignFeeds (std::vector<std::unique_ptr<Stream>>& streams, std::vector<Stream*>& active,
                      const std::vector<Feed>& feeds, MakeStream&& makeStream, Connect&& connect)
    {
        active.clear();
        // A null source marks a stream as free. Clearing them all first lets the loop below claim
        // streams one by one, so two feeds of the same shape get two different streams.
        for (auto& stream : streams)
            stream->source = nullptr;

        for (const auto& feed : feeds)
        {
            const auto reusable = std::find_if (streams.begin(), streams.end(),
                                                [&] (const auto& stream)
                                                { return stream->source == nullptr && hasShapeOf (*stream, feed); });
            const auto isNew = reusable == streams.end();
            // makeStream appends to streams, so reusable is not looked at once a stream was made.
            auto& stream = isNew ? makeStream() : **reusable;

            if (isNew)
            {
                // Only a new stream is wired. A reused one already has its cables to these ports
                // in the inner graph, so a changed outer source needs no new inner connection.
                for (const auto& destination : feed.destinations)
                {
                    connect (stream, destination);
                    stream.destinations.push_back (destination.port);
                }
            }

            stream.source = feed.source;
            // The root output's layout function reads this field, so a reused stream takes on the
            // layout of its new source. The order of the active list matters as well: prepare and
            // process take the converter of its first input as the reference.
            stream.sourceLayout = feed.source->getChannelLayout();
            active.push_back (&stream);
        }
    }

    /** Appends a stream whose root output, registered on the root node under the name, has the
        layout of the stream's outer source as last wired. */
    template <typename Stream>
    Stream& addRootStream (std::vector<std::unique_ptr<Stream>>& streams, const juce::Identifier& name,
                           AudioProcessorNode& rootNode)
    {
        auto& stream = *streams.emplace_back (std::make_unique<Stream>());
        // The function keeps a reference to the stream. It stays valid when the vector grows,
        // because only the owning pointers move and the stream itself stays where it is on the
        // heap.
        stream.rootOutput = std::make_unique<AudioOutput> (name, [&stream] { return stream.sourceLayout; });
        rootNode.addPort (*stream.rootOutput);
        return stream;
    }

    AudioGraph::PortReference makeRootReference (AudioProcessorNode& rootNode, AudioOutput& rootOutput)
    {
        return { ResampledAudioGraph::rootNodeName + juce::String (".") + rootOutput.getName().toString(), &rootNode,
                 &rootOutput };
    }
} // namespace

/** Converts the outer signals of the streams into the inner graph. */
class ResampledAudioGraph::RootNode final : public AudioProcessorNode
{
public:
    explicit RootNode (ResampledAudioGraph& ownerGraph) noexcept : owner (ownerGraph) {}

    void reset() override
    {
        for (const auto& stream : owner.inputStreams)
            stream->converter->reset();
        for (const auto& stream : owner.modulationStreams)
            for (auto& channel : stream->delay.channels)
                channel.clear();
    }

    void process (const BlockContext& context) override
    {
        // A stream without a source is still wired to inner ports. Marking its output silent makes
        // them read zeros instead of whatever the shared buffer last held.
        for (const auto& stream : owner.inputStreams)
            if (stream->source == nullptr)
                stream->rootOutput->setSilent();
        for (const auto& stream : owner.modulationStreams)
            if (stream->source == nullptr)
                stream->rootOutput->setSilent();

        // The source is an outer port and the root output an inner one, so the two blocks usually
        // differ in length; the converter bridges that difference.
        for (auto* stream : owner.activeInputs)
            stream->converter->process (stream->source->getReadBlock(), stream->rootOutput->getWriteBlock());
        for (auto* stream : owner.activeModulations)
            owner.transferModulation (*stream, context.numSamples);
    }

private:
    ResampledAudioGraph& owner;
};

/** Converts the inner signals of the terminal inputs into the exposed outputs. */
class ResampledAudioGraph::TerminalNode final : public AudioProcessorNode
{
public:
    explicit TerminalNode (ResampledAudioGraph& ownerGraph) noexcept : owner (ownerGraph) {}

    /** What the inner graph adds in front of this node: its own latency and the root node's. */
    std::int32_t getInputLatency() const noexcept { return inputLatency; }
    void clearInputLatency() noexcept { inputLatency = 0; }

    void setInputLatency (int samples) override { inputLatency = samples; }

    void reset() override
    {
        for (const auto& stream : owner.outputStreams)
            stream->converter->reset();
    }

    void process (const BlockContext&) override
    {
        // Here the directions are reversed: the input has the inner block's length and the target
        // the outer one. The targets are written while the inner graph is running.
        for (const auto& stream : owner.outputStreams)
            stream->converter->process (stream->terminalInput->getReadBlock(), stream->target->getWriteBlock());
    }

private:
    ResampledAudioGraph& owner;
    std::int32_t inputLatency = 0;
};

ResampledAudioGraph::ResampledAudioGraph (std::unique_ptr<Policy> resamplingPolicy, const DataTree& nodeTree,
                                          const NodeCreationFunction& createNode,
                                          const EngineEnvironmentView& environment)
    : policy (std::move (resamplingPolicy))
{
    AudioGraph::build (innerGraph, nodeTree, createNode, environment, {}, {});

    // Added after the script's nodes, so that no cable of the tree can name them.
    auto root = std::make_unique<RootNode> (*this);
    // Taken before the move gives the node away, and kept only when addNode accepts it; otherwise
    // rootNode stays null and the wiring is skipped.
    auto* rootPointer = root.get();
    if (innerGraph.addNode (std::move (root), rootNodeName))
        rootNode = rootPointer;

    auto terminal = std::make_unique<TerminalNode> (*this);
    auto* terminalPointer = terminal.get();
    if (innerGraph.addNode (std::move (terminal), terminalNodeName))
        terminalNode = terminalPointer;
}

ResampledAudioGraph::~ResampledAudioGraph() = default;

void ResampledAudioGraph::connectExposures (const AudioGraphHolder& exposures)
{
    // A script node under the root's or the terminal's name leaves nothing to wire into.
    if (rootNode == nullptr || terminalNode == nullptr)
        return;

    connectExposedInputs (exposures);

    // Outputs are wired on the first call only, since connectExposedOutput always appends and a
    // second pass would give an output two streams. Inputs and modulations are matched again on
    // each call, as their outer sources may have changed.
    if (! std::exchange (outputsConnected, true))
        for (const auto& output : exposures.getAudioOutputs())
            connectExposedOutput (*output);

    connectExposedModulations (exposures);
}

void ResampledAudioGraph::connectExposedInputs (const AudioGraphHolder& exposures)
{
    assignFeeds (
        inputStreams, activeInputs, collectFeeds<AudioInput> (innerGraph, exposures.getAudioInputs()),
        [this]() -> InputStream&
        {
            auto& stream = addRootStream (inputStreams, makeStreamName ("audioOut"), *rootNode);
            // The converter belongs to the stream and not to the source, so it is kept when the
            // stream is reused for another outer output.
            stream.converter = policy->makeInputConverter();
            return stream;
        },
        [this] (InputStream& stream, const AudioGraph::PortReference& destination)
        { innerGraph.connectAudio (makeRootReference (*rootNode, *stream.rootOutput), destination); });
}

void ResampledAudioGraph::connectExposedModulations (const AudioGraphHolder& exposures)
{
    // Modulation streams get no converter: transferModulation carries their samples across and
    // uses the stream's delay to keep them level with the audio.
    assignFeeds (
        modulationStreams, activeModulations, collectFeeds<ModParameter> (innerGraph, exposures.getModulationInputs()),
        [this]() -> ModulationStream&
        { return addRootStream (modulationStreams, makeStreamName ("audioOut"), *rootNode); },
        [this] (ModulationStream& stream, const AudioGraph::PortReference& destination)
        { innerGraph.connectModulation (makeRootReference (*rootNode, *stream.rootOutput), destination); });
}

void ResampledAudioGraph::connectExposedOutput (AudioOutput& exposed)
{
    const auto path = exposed.getName().toString();
    const auto found = innerGraph.findPort (path);
    if (! found || dynamic_cast<AudioOutput*> (found->port) == nullptr)
    {
        // No stream will write this output, so process marks it silent in each block.
        unfedOutputs.push_back (&exposed);
        return;
    }

    auto& stream = *outputStreams.emplace_back (std::make_unique<OutputStream>());
    stream.terminalInput = std::make_unique<AudioInput> (makeStreamName ("audioIn"));
    stream.target = &exposed;
    stream.converter = policy->makeOutputConverter();
    terminalNode->addPort (*stream.terminalInput);
    // Lets getExposedOutputLayout answer with the layout of the inner signal, found by the exposed
    // port's path.
    terminalInputs[path] = stream.terminalInput.get();
    outputConverters.push_back (stream.converter.get());

    innerGraph.connectAudio (*found,
                             { terminalNodeName + juce::String (".") + stream.terminalInput->getName().toString(),
                               terminalNode, stream.terminalInput.get() });
}

juce::Identifier ResampledAudioGraph::makeStreamName (const char* base)
{
    // Inputs, modulations and outputs share the counter, so two root outputs with the same base
    // still differ: after 3 comes audioOut_4, then audioOut_5.
    return juce::String (base) + "_" + juce::String (++streamNameCounter);
}

void ResampledAudioGraph::prepare (double outerRate, int outerMaxBlockSize)
{
    setup = policy->prepare (outerRate, outerMaxBlockSize, outerInputLatency);
    withinLimits = setup.innerRate <= maxInnerRate && setup.innerMaxBlockSize <= maxInnerBlockSize;
    if (! withinLimits)
    {
        log (LoggerId::general, logErr,
             "Rate change: an inner graph at {} Hz in blocks of {} samples is past the limits ({} Hz, {} samples); "
             "it stays silent",
             setup.innerRate, setup.innerMaxBlockSize, maxInnerRate, maxInnerBlockSize);
        // Nothing further is prepared in this case. process checks withinLimits before it touches
        // a converter.
        latency = 0.0f;
        return;
    }

    for (const auto& stream : inputStreams)
        stream->converter->prepare (setup, getNumChannels (stream->rootOutput->getChannelLayout()));

    // Asked after the converters were prepared, so the latency fits the new rate. The first active
    // input stands for all of them; without one the conversion latency is 0.
    const auto* firstInput = activeInputs.empty() ? nullptr : activeInputs.front()->converter.get();
    const auto innerConversionLatency = firstInput != nullptr ? firstInput->getLatency() : 0.0;
    // Turns inner samples into outer ones: 10 samples at an inner 96000 Hz are 5 at an outer 48000
    // Hz.
    const auto outerConversionLatency =
        setup.innerRate > 0.0 ? innerConversionLatency * setup.outerRate / setup.innerRate : 0.0;

    for (const auto& stream : modulationStreams)
    {
        // The delay runs on outer samples, before they are placed in the inner block, so it needs
        // the latency counted at the outer rate. The scratch buffer holds one outer block for the
        // same reason.
        stream->delay.setMaximumDelay (static_cast<std::size_t> (std::round (outerConversionLatency)));
        stream->scratch.setSize (static_cast<int> (getNumChannels (stream->rootOutput->getChannelLayout())),
                                 outerMaxBlockSize);
    }

    const auto newRootLatency =
        setup.innerInputLatency + static_cast<std::int32_t> (std::round (innerConversionLatency));
    // The comparison is what ends the repetition: the next prepare arrives at the same latency and
    // does not announce it again.
    if (rootNode != nullptr && newRootLatency != rootLatency)
    {
        rootLatency = newRootLatency;
        // The inner graph is told and asks to be prepared again; the owner passes that on.
        rootNode->setLatency (rootLatency);
    }

    // Removes the value of the previous preparation, so it cannot linger if the inner graph does
    // not call setInputLatency this time.
    if (terminalNode != nullptr)
        terminalNode->clearInputLatency();
    innerGraph.prepare (setup.innerRate, setup.innerMaxBlockSize);

    // Comes after the inner graph's preparation, in which the terminal inputs get the channel
    // layout that sizes these converters.
    for (const auto& stream : outputStreams)
        stream->converter->prepare (setup, getNumChannels (stream->terminalInput->getChannelLayout()));

    // Leaves the latency of the inner nodes alone: with 100 samples in front of the terminal, none
    // of its own and a root latency of 40, it is 60. The root's share is taken out because the
    // policy accounts for conversion through the converters it is given.
    const auto innerLatency =
        innerGraph.isPrepared() && terminalNode != nullptr
            ? std::max (0, terminalNode->getInputLatency() + terminalNode->getLatency() - rootLatency)
            : 0;

    latency = policy->updateLatency (innerLatency, firstInput, outputConverters);
}

void ResampledAudioGraph::process (const BlockContext& outerContext) noexcept
{
    // Done before the early returns, so these outputs are marked in blocks where the inner graph
    // does not run, too.
    for (auto* output : unfedOutputs)
        output->setSilent();

    if (! withinLimits || ! innerGraph.isPrepared())
    {
        for (const auto& stream : outputStreams)
            stream->target->setSilent();
        return;
    }

    const auto outerLength = outerContext.numSamples;
    if (outerLength <= 0)
        return;

    const auto* firstInput = activeInputs.empty() ? nullptr : activeInputs.front()->converter.get();
    const auto innerLength = policy->getInnerBlockLength (outerLength, firstInput);

    // A short outer block can be worth less than one inner sample: one sample at 48000 Hz is half
    // a sample at 24000 Hz.
    if (innerLength <= 0)
    {
        processWithoutInnerBlock (outerLength);
        return;
    }

    // The inner graph hears no transport: only its block length.
    BlockContext innerContext;
    innerContext.numSamples = innerLength;
    innerGraph.process (innerContext);
}

void ResampledAudioGraph::processWithoutInnerBlock (std::int32_t outerLength) noexcept
{
    // The inner graph is not run, so this takes over the work of its root and terminal nodes. The
    // converters still receive the outer samples, which would otherwise be missing from their
    // input, but have no room to write any.
    for (auto* stream : activeInputs)
        stream->converter->process (stream->source->getReadBlock(), stream->rootOutput->getEmptyWriteBlock());

    // The modulation delays stay in step with the audio.
    for (auto* stream : activeModulations)
    {
        auto scratch =
            juce::dsp::AudioBlock<float> (stream->scratch).getSubBlock (0, static_cast<std::size_t> (outerLength));
        scratch.copyFrom (stream->source->getReadBlock());
        // The delayed samples are dropped; the call is made for the delay's state, which has to
        // advance by the full outer block.
        stream->delay.process (juce::dsp::ProcessContextReplacing<float> (scratch));
    }

    // The converters get an empty input but a full outer block to write, so they have to fill it
    // from what they hold.
    for (const auto& stream : outputStreams)
        stream->converter->process (stream->terminalInput->getReadBlock().getSubBlock (0, 0),
                                    stream->target->getWriteBlock());
}

void ResampledAudioGraph::transferModulation (ModulationStream& stream, std::int32_t innerLength) noexcept
{
    const auto source = stream.source->getReadBlock();
    auto destination = stream.rootOutput->getWriteBlock();
    const auto n = source.getNumSamples();
    const auto m = static_cast<std::size_t> (innerLength);
    const auto channels = std::min (source.getNumChannels(), destination.getNumChannels());
    if (n == 0 || m == 0 || channels == 0)
        return;

    if (stream.delay.channels[0].buffer.empty())
    {
        // A modulation input reads a block's first and last sample only.
        for (std::size_t c = 0; c < channels; ++c)
        {
            destination.setSample (static_cast<int> (c), 0, source.getSample (static_cast<int> (c), 0));
            // When m is 1 both writes land on sample 0 and the block's last source sample is the
            // one that stays.
            destination.setSample (static_cast<int> (c), static_cast<int> (m - 1),
                                   source.getSample (static_cast<int> (c), static_cast<int> (n - 1)));
        }
        return;
    }

    // The destination has room for the whole source block, so the delay works in it directly and
    // the scratch buffer is not needed.
    if (m >= n)
    {
        auto delayed = destination.getSubBlock (0, n);
        delayed.copyFrom (source);
        stream.delay.process (juce::dsp::ProcessContextReplacing<float> (delayed));
        // Moves the last delayed sample to where the inner block ends: with n = 64 and m = 128,
        // sample 63 is copied to 127. Those in between are not written, as a modulation input does
        // not read them.
        for (std::size_t c = 0; c < channels; ++c)
            destination.setSample (static_cast<int> (c), static_cast<int> (m - 1),
                                   destination.getSample (static_cast<int> (c), static_cast<int> (n - 1)));
        return;
    }

    // The inner block is shorter than the source, yet the delay must see all n samples to stay in
    // time, so it runs in the scratch buffer.
    auto scratch = juce::dsp::AudioBlock<float> (stream.scratch).getSubBlock (0, n);
    scratch.copyFrom (source);
    stream.delay.process (juce::dsp::ProcessContextReplacing<float> (scratch));

    // Keeps both ends and drops the middle: with n = 64 and m = 32, samples 0..15 stay in place
    // and 48..63 go to 16..31. With m = 1 the head is empty and the last sample is taken.
    const auto head = m / 2;
    destination.getSubBlock (0, head).copyFrom (scratch.getSubBlock (0, head));
    destination.getSubBlock (head, m - head).copyFrom (scratch.getSubBlock (n - (m - head), m - head));
}

void ResampledAudioGraph::reset()
{
    // Reaches the converters and modulation delays as well, through the reset of the root and
    // terminal nodes.
    innerGraph.reset();
}

void ResampledAudioGraph::softReset()
{
    innerGraph.softReset();
}

void ResampledAudioGraph::resetWhenIdle()
{
    for (auto* node : innerGraph.getProcessingOrder())
        node->resetWhenIdle();
}

bool ResampledAudioGraph::clearOutputEvents()
{
    for (auto* node : innerGraph.getEventProducers())
        node->clearOutputEvents();
    // The answer is the same when the inner graph has no event producers.
    return true;
}

ChannelLayout ResampledAudioGraph::getExposedOutputLayout (const juce::String& path) const
{
    const auto found = terminalInputs.find (path);
    // Mono is the answer for a path that connectExposedOutput could not match to an inner audio
    // output, or has not wired yet.
    return found != terminalInputs.end() ? found->second->getChannelLayout() : ChannelLayout::mono;
}
} // namespace tolvin
