#pragma once

// A node of a family's type table run as a graph runs it, for the benchmarks
// that time a node through processWithPorts, its frame included.
#include "engine/node_type_table.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tolvin::bench
{
/** Stereo noise in [-1, 1) and an output buffer beside it, one block long. */
struct NoiseBuffers
{
    explicit NoiseBuffers (int blockSize) : input (2, blockSize), output (2, blockSize)
    {
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        output.clear();
    }

    juce::AudioBuffer<float> input, output;
};

/** The node of that type, made from a tree holding its settings, with every
    audio input fed by a stereo source over the input buffer, its main output
    writing into the output buffer and every other output into a buffer of
    its own; the ports that read nothing get the silent buffer. */
class NodeOnBuffers
{
public:
    /** A setting: the parameter's name and value. */
    using Setting = std::pair<const char*, double>;

    NodeOnBuffers (std::span<const NodeType> table, std::string_view typeName, std::initializer_list<Setting> settings,
                   juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, double sampleRate)
        : silent (2, input.getNumSamples())
    {
        const auto maxBlockSize = input.getNumSamples();
        silent.clear();
        tree.setProperty (ids::nodeType, juce::String (typeName.data(), typeName.size()), nullptr);
        const auto type =
            std::find_if (table.begin(), table.end(), [&] (const NodeType& t) { return t.name == typeName; });
        if (type == table.end())
            throw std::logic_error ("no node type " + std::string (typeName));
        node = type->create ({ tree, resources, EngineEnvironmentView {}, nullptr });
        for (const auto& [name, value] : settings)
            tree.getChildWithProperty (ids::objectName, name).setProperty (ids::value, value, nullptr);

        auto* silent0 = silent.getWritePointer (0);
        auto* silent1 = silent.getWritePointer (1);
        source.assignBuffer (input.getWritePointer (0), input.getWritePointer (1), silent0, silent1, maxBlockSize);
        node->forEachAudioPort (
            [&] (PortWithBuffer& port)
            {
                auto& buffer = &port == node->getMainOutput()                  ? output
                               : dynamic_cast<AudioOutput*> (&port) != nullptr ? further.emplace_back (2, maxBlockSize)
                                                                               : silent;
                port.assignBuffer (buffer.getWritePointer (0), buffer.getWritePointer (1), silent0, silent1,
                                   maxBlockSize);
            });
        for (auto* port : node->getPorts())
            if (auto* audio = dynamic_cast<AudioInput*> (port))
                audio->addSource (source);
        source.updateChannels (sampleRate, maxBlockSize);
        node->prepareWithPorts (sampleRate, maxBlockSize, 0);
    }

    void process (const BlockContext& context)
    {
        source.beginBlock (context);
        node->processWithPorts (context);
    }

    DataTree tree { ids::Node };
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    AudioOutput source { "source", ChannelLayout::stereo };
    std::unique_ptr<AudioProcessorNode> node;

private:
    juce::AudioBuffer<float> silent;
    std::deque<juce::AudioBuffer<float>> further;
};
} // namespace tolvin::bench
