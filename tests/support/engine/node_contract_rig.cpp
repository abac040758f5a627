/*
 * Builds one node from a contract case, connects a source to each of its audio, modulation and
 * events inputs, and runs it block by block. The constructor must have produced a node before
 * prepare is called, and prepare comes before the first block. Each block then goes through feed,
 * which writes the sources, and processBlock, which runs the node and leaves its counts and
 * finished state in members for the caller to read.
 */
#include "tests/support/engine/node_contract_rig.h"

#include "foundation/array_map.h"
#include "tests/support/realtime_calls.h"

#include <algorithm>

namespace tolvin::test
{
namespace
{
    constexpr double beyondEveryRange = 1e30;

    DataTree makeTree (const NodeContractCase& contractCase)
    {
        DataTree tree (ids::Node, { { ids::objectName, "node" },
                                    { ids::nodeType,
                                      juce::String (contractCase.type.name.data(), contractCase.type.name.size()) } });
        // Runs after the name and type are set, so that a configured case can add to a tree that
        // already identifies its node.
        if (contractCase.buildTree)
            contractCase.buildTree (tree);
        return tree;
    }

    // Stands in when a case has no creation function, so that the node is handed a callable
    // function rather than a null pointer.
    std::unique_ptr<AudioProcessorNode> createNothing (const DataTree&, ProjectResources&, const EngineEnvironmentView&)
    {
        return nullptr;
    }

    ProjectResourceBuilders makeBuilders (const NodeContractFactory& factory)
    {
        return factory.makeResourceBuilders != nullptr ? factory.makeResourceBuilders() : ProjectResourceBuilders {};
    }

    // Paired with otherLayout: monoMainStereoOthers gives mono here and stereo there, while plain
    // mono or stereo gives the same answer in both.
    ChannelLayout mainLayout (ContractLayout layout)
    {
        return layout == ContractLayout::mono || layout == ContractLayout::monoMainStereoOthers ? ChannelLayout::mono
                                                                                                : ChannelLayout::stereo;
    }

    ChannelLayout otherLayout (ContractLayout layout)
    {
        return layout == ContractLayout::mono || layout == ContractLayout::stereoMainMonoOthers ? ChannelLayout::mono
                                                                                                : ChannelLayout::stereo;
    }
} // namespace

NodeContractRig::NodeContractRig (const NodeContractCase& contractCase)
    : tree (makeTree (contractCase)), resources (finder, worker, makeBuilders (contractCase.factory)),
      holdsNote (contractCase.holdsNote)
{
    // The view points at members of the rig. They are declared before node, so they are destroyed
    // after it.
    const EngineEnvironmentView view { &environment, &jobCollector };
    const auto factory = contractCase.factory.create != nullptr ? contractCase.factory.create : &createNothing;
    node = contractCase.type.create ({ tree, resources, view, factory });
    // The rig then has no sources or outputs, and the caller must test node before using it:
    // prepare and processBlock dereference it unchecked.
    if (node == nullptr)
        return;

    graph.assignBuffers (*node);
    for (auto* port : node->getPorts())
    {
        if (auto* input = dynamic_cast<AudioInput*> (port))
            input->addSource (addSource (input == node->getMainInput() ? mainLayout (contractCase.layout)
                                                                       : otherLayout (contractCase.layout),
                                         sources));
        else if (auto* modulation = dynamic_cast<ModParameter*> (port))
            modulation->addSource (addSource (ChannelLayout::mono, modulationSources));
        else if (auto* events = dynamic_cast<EventsInput*> (port))
        {
            // Each queue is allocated on its own because the EventsOutput below keeps its address,
            // which must not change when the vector grows. Reserving the pattern's 64 events up
            // front spares the queue from growing while it is filled.
            auto& queue = *eventQueues.emplace_back (std::make_unique<EventQueue> (&environment.getRealtimeMemory()));
            queue.reserve (ContractEventPattern::eventsPerBlock);
            events->connect (*eventSources.emplace_back (std::make_unique<EventsOutput> (events->getName(), &queue)));
        }
        else if (auto* written = dynamic_cast<EventsOutput*> (port))
        {
            eventOutputs.push_back (written);
        }
    }

    if (auto* main = node->getMainOutput())
        outputs.push_back (main);
    for (auto* further : node->getFurtherOutputs())
        outputs.push_back (further);
}

void NodeContractRig::prepare (const Format& format)
{
    // The timing is set first, so that the environment already has the new rate and block size
    // while the graph prepares the node.
    environment.setTiming (format.sampleRate, format.maxBlockSize);
    graph.prepare (*node, format.sampleRate, static_cast<std::size_t> (format.maxBlockSize));
}

void NodeContractRig::feed (int numSamples, Feed what, float constant, bool modulated, bool withEvents)
{
    for (auto& queue : eventQueues)
    {
        if (! holdsNote)
        {
            // A length of 0 makes fill clear the queue and add nothing, so a block without events
            // does not replay the previous ones.
            eventPattern.fill (*queue, withEvents ? numSamples : 0);
            continue;
        }
        // Legato note ons of the same note: the first starts it, the others keep it held.
        queue->clear();
        if (withEvents && numSamples > 0)
            queue->emplace_back (Event::NoteOn { 0, 60, 1.0f, 0 });
    }
    // The order matters: the stale pattern goes into the buffers before the sources are fed, as
    // refilling them later would overwrite the signals.
    graph.refillStalePattern();
    graph.beginBlock (numSamples);
    for (auto* source : sources)
        feedSource (*source, numSamples, what, constant);
    // These sources draw from the same noise sequence as the audio sources. Leaving them silent
    // uses up no numbers, so the modulated flag also changes the noise of later blocks.
    for (auto* source : modulationSources)
        feedSource (*source, numSamples, modulated ? what : Feed::silence, constant);
}

void NodeContractRig::processBlock (int numSamples, const std::vector<Change>& changes, bool resetFirst)
{
    // Constructed before anything else, so that the property changes and the reset are counted
    // along with the processing.
    const ScopedRealtimeCallCounter counter;
    for (const auto& change : changes)
        DataTree (change.target).setProperty (change.property, change.value, nullptr);
    if (resetFirst)
        node->resetWithPorts();
    // Cleared after the reset and right before processing, so that events left from the previous
    // block are not taken for this block's.
    node->clearOutputEvents();
    node->processWithPorts ({ numSamples });
    finishedState = node->getFinishedState();
    realtimeCalls = counter.getCount();
    firstRealtimeCall = counter.getFirstCall();
}

void NodeContractRig::recordMainInput (int numSamples)
{
    const auto* input = node->getMainInput();
    for (std::size_t c = 0; c < mainInputHistory.size(); ++c)
    {
        // Both histories grow by numSamples on each call and so stay equally long. A channel the
        // input lacks is filled with zeros: after a mono block of 64 samples, the second history
        // has gained 64 zeros.
        const auto* samples = input != nullptr && c < input->getNumChannels() ? input->getReadPointer (c) : nullptr;
        for (int s = 0; s < numSamples; ++s)
            mainInputHistory[c].push_back (samples != nullptr ? samples[s] : 0.0f);
    }
}

std::size_t NodeContractRig::getMainInputChannels() const noexcept
{
    const auto* input = node->getMainInput();
    return input != nullptr ? input->getNumChannels() : 0;
}

DataTree NodeContractRig::getBypass() const
{
    return tree.getChildWithProperty (ids::objectName, ids::bypass.toString());
}

std::vector<NodeContractRig::ParameterSweep> NodeContractRig::getParameterSweeps()
{
    std::vector<ParameterSweep> sweeps;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const bool isNumber = child.getType() == ids::NumberParameter;
        if (! isNumber && child.getType() != ids::ChoiceParameter)
            continue;

        ParameterSweep sweep { child.getProperty (ids::objectName).toString(), child, {} };
        // A number gets both extremes and then its exposed values, a choice only the exposed ones:
        // with three exposed entries that makes five values and three.
        if (isNumber)
            for (const auto extreme : { beyondEveryRange, -beyondEveryRange })
                sweep.values.push_back (hold (extreme));
        if (const auto* exposed = var::ArrayMap::fromVar (child.getProperty (ids::exposed)))
            for (const auto& choice : exposed->array)
                sweep.values.push_back (hold (choice));
        sweeps.push_back (std::move (sweep));
    }
    return sweeps;
}

juce::var NodeContractRig::hold (juce::var value)
{
    // The list only grows, and each call to getParameterSweeps adds its values again. Growing it
    // may allocate, so values are to be held before a counted block, not inside it.
    heldValues.push_back (value);
    return value;
}

// The graph keeps the source; the list passed in only records a pointer, which decides how feed
// treats it.
AudioOutput& NodeContractRig::addSource (ChannelLayout layout, std::vector<AudioOutput*>& into)
{
    auto& source = graph.addSource (layout);
    into.push_back (&source);
    return source;
}

void NodeContractRig::feedSource (AudioOutput& source, int numSamples, Feed what, float constant)
{
    if (what == Feed::silence)
    {
        source.setSilent();
        return;
    }

    // Noise is drawn for each sample of each channel in turn, so the two channels of a stereo
    // source carry different signals.
    for (std::size_t c = 0; c < source.getNumChannels(); ++c)
        for (int s = 0; s < numSamples; ++s)
            source.getWritePointer (c)[s] = what == Feed::constant ? constant : nextNoise();
}

// A fixed linear congruential sequence in [-1, 1), the same for every rig.
float NodeContractRig::nextNoise() noexcept
{
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    noiseState = noiseState * 1664525u + 1013904223u;
    // The shift keeps the upper 24 bits, which a float holds exactly, so the result cannot round
    // up to 1. From the initial state 1 the next state is 1015568748, shifted 3967065, giving
    // about -0.527.
    return static_cast<float> (noiseState >> 8) / static_cast<float> (1u << 23) - 1.0f;
}
} // namespace tolvin::test
