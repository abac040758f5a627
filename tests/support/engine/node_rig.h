#pragma once

#include "engine/node_type_table.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/test_signals.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvin::test
{
/** A setting of a node's tree: the parameter's name and its value (a number, or a choice's text). */
using Setting = std::pair<const char*, juce::var>;

/** An input the rig feeds: the port's name (an audio input, a modulation
    input or an events input) and the layout of its source (unused for events). */
struct RigInput
{
    juce::Identifier name;
    ChannelLayout layout = ChannelLayout::mono;
};

/** Events for an events input, their times counted from the first sample of the run. */
using EventFeed = std::map<juce::String, std::vector<Event>>;

/** A node made by its type name from a node type table and a tree holding
    only "nodeType", its parameters then set, in a test graph with a source
    of the given layout on each named input, prepared at the sample rate for
    blocks of up to maxBlockSize samples. It feeds the inputs signals block
    by block and reads back what the outputs wrote. */
class NodeRig
{
public:
    static constexpr std::size_t maxBlockSize = 128;

    NodeRig (std::span<const NodeType> table, std::string_view typeName, const std::vector<RigInput>& inputs,
             double sampleRate, const std::vector<Setting>& settings = {})
        : tree (ids::Node, { { ids::nodeType, juce::String (typeName.data(), typeName.size()) } })
    {
        create (table, typeName, settings);
        for (const auto& input : inputs)
            connectSource (input);
        graph.prepare (*node, sampleRate);
    }

    /** The rig of a node fed on its main input alone. */
    NodeRig (std::span<const NodeType> table, std::string_view typeName, ChannelLayout layout, double sampleRate,
             const std::vector<Setting>& settings = {})
        : tree (ids::Node, { { ids::nodeType, juce::String (typeName.data(), typeName.size()) } })
    {
        create (table, typeName, settings);
        if (node->getMainInput() == nullptr)
            throw std::logic_error (std::string (typeName) + " has no audio input");
        connectSource ({ node->getMainInput()->getName(), layout });
        graph.prepare (*node, sampleRate);
    }

    /** Sets the value of the node's parameter of that name (which the node made). */
    void set (const char* name, const juce::var& value)
    {
        auto parameter = tree.getChildWithProperty (ids::objectName, name);
        if (! parameter.isValid())
            throw std::logic_error ("no parameter " + std::string (name));
        parameter.setProperty (ids::value, value, nullptr);
    }

    /** Runs the signals of the named inputs (silence for an input given
        none) and the events of the named events inputs (each in the block
        of its time, at its offset there) through the node in blocks of the
        given lengths in turn, the last one repeated, over the longest
        signal or minimumLength samples, and returns what every audio output
        wrote, by name (zeros where one was marked silent). Before each
        block the node's output events are cleared, as a graph's owner does;
        what its events outputs held after each block is kept in
        writtenEvents, at times from the run's first sample. */
    std::map<juce::String, Signal> process (const std::map<juce::String, Signal>& signals,
                                            std::initializer_list<std::size_t> blockLengths = { maxBlockSize },
                                            const EventFeed& events = {}, std::size_t minimumLength = 0)
    {
        std::size_t length = minimumLength;
        for (const auto& [name, signal] : signals)
            length = std::max (length, signal.empty() ? 0 : signal[0].size());

        std::map<juce::String, Signal> written;
        for (auto* output : getOutputs())
            written[output->getName().toString()] =
                Signal (output->getNumChannels(), std::vector<float> (length, 0.0f));

        auto blockLength = blockLengths.begin();
        for (std::size_t start = 0; start < length;)
        {
            const auto n = std::min (*blockLength, length - start);
            graph.beginBlock (static_cast<int> (n));
            for (const auto& [name, source] : sources)
                feed (*source, signals.contains (name) ? &signals.at (name) : nullptr, start, n);
            for (auto& [name, queue] : eventSources)
                feedEvents (*queue, events.contains (name) ? &events.at (name) : nullptr, start, n);
            node->clearOutputEvents();
            node->processWithPorts ({ static_cast<int> (n) });
            recordEvents (start);

            for (auto* output : getOutputs())
                for (std::size_t c = 0; c < output->getNumChannels(); ++c)
                    std::copy_n (output->getReadPointer (c), n,
                                 written[output->getName().toString()][c].begin()
                                     + static_cast<std::ptrdiff_t> (start));
            start += n;
            if (std::next (blockLength) != blockLengths.end())
                ++blockLength;
        }
        return written;
    }

    /** The same for a node fed on its main input, returning what its main output wrote. */
    Signal process (const Signal& input, std::initializer_list<std::size_t> blockLengths = { maxBlockSize })
    {
        const auto main = node->getMainOutput()->getName().toString();
        return process ({ { node->getMainInput()->getName().toString(), input } }, blockLengths).at (main);
    }

    /** The node's audio outputs, main output first. */
    std::vector<AudioOutput*> getOutputs() const
    {
        std::vector<AudioOutput*> outputs;
        if (auto* main = node->getMainOutput())
            outputs.push_back (main);
        for (auto* further : node->getFurtherOutputs())
            outputs.push_back (further);
        return outputs;
    }

    /** Feeds an events input the events of the runs to come; its block's
        events, at block offsets, while processing. */
    void connectEvents (EventsInput& input)
    {
        auto& queue = *eventQueues.emplace_back (std::make_unique<EventQueue>());
        auto& output = *eventOutputs.emplace_back (std::make_unique<EventsOutput> (input.getName(), &queue));
        input.connect (output);
        eventSources.emplace_back (input.getName().toString(), &queue);
    }

    DataTree tree;
    /** What each events output held after each block, by name, at times from the run's first sample. */
    EventFeed writtenEvents;
    ProjectResourcesFixture resources;
    TestGraph graph { maxBlockSize };
    std::unique_ptr<AudioProcessorNode> node;
    /** The source on the main input, or on the first input fed. */
    AudioOutput* source = nullptr;

private:
    void create (std::span<const NodeType> table, std::string_view typeName, const std::vector<Setting>& settings)
    {
        const auto type =
            std::find_if (table.begin(), table.end(), [&] (const NodeType& entry) { return entry.name == typeName; });
        if (type == table.end())
            throw std::logic_error ("no node type " + std::string (typeName) + " in the table");

        node = type->create ({ tree, resources.resources, EngineEnvironmentView {}, nullptr });
        for (const auto& [name, value] : settings)
            set (name, value);
        graph.assignBuffers (*node);
    }

    void connectSource (const RigInput& input)
    {
        for (auto* port : node->getPorts())
        {
            if (port->getName() != input.name)
                continue;
            if (auto* events = dynamic_cast<EventsInput*> (port))
            {
                connectEvents (*events);
                return;
            }
            auto& added = graph.addSource (input.layout);
            if (auto* audio = dynamic_cast<AudioInput*> (port))
                audio->addSource (added);
            else if (auto* modulation = dynamic_cast<ModParameter*> (port))
                modulation->addSource (added);
            else
                throw std::logic_error ("port " + input.name.toString().toStdString() + " takes no audio");
            sources.emplace_back (input.name.toString(), &added);
            if (source == nullptr || port == node->getMainInput())
                source = &added;
            return;
        }
        throw std::logic_error ("no input " + input.name.toString().toStdString());
    }

    // A source's channel c takes channel c of the signal (its first for a mono signal), or silence without one.
    static void feed (AudioOutput& source, const Signal* signal, std::size_t start, std::size_t n)
    {
        if (signal == nullptr || signal->empty())
        {
            source.setSilent();
            return;
        }
        for (std::size_t c = 0; c < source.getNumChannels(); ++c)
        {
            const auto& channel = (*signal)[std::min (c, signal->size() - 1)];
            for (std::size_t s = 0; s < n; ++s)
                source.getWritePointer (c)[s] = start + s < channel.size() ? channel[start + s] : 0.0f;
        }
    }

    static void feedEvents (EventQueue& queue, const std::vector<Event>* events, std::size_t start, std::size_t n)
    {
        queue.clear();
        if (events == nullptr)
            return;
        for (const auto& event : *events)
        {
            if (event.time < static_cast<std::int32_t> (start) || event.time >= static_cast<std::int32_t> (start + n))
                continue;
            auto& queued = queue.emplace_back (event);
            queued.time -= static_cast<std::int32_t> (start);
        }
    }

    void recordEvents (std::size_t start)
    {
        for (auto* port : node->getPorts())
            if (auto* output = dynamic_cast<EventsOutput*> (port); output != nullptr && output->getEvents() != nullptr)
                for (const auto& event : *output->getEvents())
                {
                    auto& recorded = writtenEvents[output->getName().toString()].emplace_back (event);
                    recorded.time += static_cast<std::int32_t> (start);
                }
    }

    std::vector<std::pair<juce::String, AudioOutput*>> sources;
    std::vector<std::unique_ptr<EventQueue>> eventQueues;
    std::vector<std::unique_ptr<EventsOutput>> eventOutputs;
    std::vector<std::pair<juce::String, EventQueue*>> eventSources;
};

/** |H| in dB at the frequency from an impulse response; not a number when the response is not finite. */
inline double magnitudeDecibels (const std::vector<float>& impulseResponse, double sampleRate, double frequency)
{
    std::complex<double> sum;
    for (std::size_t n = 0; n < impulseResponse.size(); ++n)
    {
        if (! std::isfinite (impulseResponse[n]))
            return std::nan ("");
        sum += static_cast<double> (impulseResponse[n])
               * std::polar (1.0, -2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate);
    }
    return 20.0 * std::log10 (std::abs (sum));
}

/** The delay of the output against the input, in samples from 0 to maxLag:
    where their cross-correlation peaks in magnitude (the first such lag). */
inline std::size_t measureDelay (const std::vector<float>& input, const std::vector<float>& output, std::size_t maxLag)
{
    std::size_t best = 0;
    double bestCorrelation = -1.0;
    for (std::size_t lag = 0; lag <= maxLag && lag < output.size(); ++lag)
    {
        double correlation = 0.0;
        for (std::size_t n = 0; n + lag < output.size() && n < input.size(); ++n)
            correlation += static_cast<double> (input[n]) * static_cast<double> (output[n + lag]);
        if (std::abs (correlation) > bestCorrelation)
        {
            bestCorrelation = std::abs (correlation);
            best = lag;
        }
    }
    return best;
}
} // namespace tolvin::test
