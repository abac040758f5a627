#pragma once

// A node of a type table through its frame (processWithPorts), the way a
// graph runs it, on buffers a benchmark owns: a stereo source over each
// named input's buffer, the main output writing into the output buffer and
// every other port on a silent buffer, so both sides of a comparison work on
// the same memory.
#include "engine/node_type_table.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvin::bench
{
/** An input of the node and the buffer its source holds. */
struct BufferInput
{
    juce::Identifier port;
    juce::AudioBuffer<float>* buffer;
};

class NodeOnBuffers
{
public:
    /** The node of that type, its parameters set, prepared for blocks of up
        to maxBlockSize samples at the rate; every buffer holds two channels
        of at least that many samples. */
    NodeOnBuffers (std::span<const NodeType> table, std::string_view typeName, const std::vector<BufferInput>& inputs,
                   juce::AudioBuffer<float>& output, const std::vector<std::pair<const char*, double>>& settings,
                   double sampleRate, int maxBlockSize)
        : silent (2, maxBlockSize)
    {
        silent.clear();
        tree.setProperty (ids::nodeType, juce::String (typeName.data(), typeName.size()), nullptr);
        const auto type =
            std::find_if (table.begin(), table.end(), [&] (const NodeType& entry) { return entry.name == typeName; });
        if (type == table.end())
            throw std::logic_error ("no node type " + std::string (typeName));
        node = type->create ({ tree, resources, EngineEnvironmentView {}, nullptr });
        for (const auto& [name, value] : settings)
            set (name, value);

        auto* silent0 = silent.getWritePointer (0);
        auto* silent1 = silent.getWritePointer (1);
        node->forEachAudioPort ([&] (PortWithBuffer& port)
                                { port.assignBuffer (silent0, silent1, silent0, silent1, maxBlockSize); });
        node->getMainOutput()->assignBuffer (output.getWritePointer (0), output.getWritePointer (1), silent0, silent1,
                                             maxBlockSize);
        for (const auto& input : inputs)
        {
            auto& source = *sources.emplace_back (std::make_unique<AudioOutput> ("source", ChannelLayout::stereo));
            source.assignBuffer (input.buffer->getWritePointer (0), input.buffer->getWritePointer (1), silent0, silent1,
                                 maxBlockSize);
            source.updateChannels (sampleRate, maxBlockSize);
            connect (input.port, source);
        }
        node->prepareWithPorts (sampleRate, maxBlockSize, 0);
    }

    /** Sets the value of the node's parameter of that name. */
    void set (const char* name, double value)
    {
        tree.getChildWithProperty (ids::objectName, name).setProperty (ids::value, value, nullptr);
    }

    /** One block: the sources begin it, then the node runs through its frame. */
    void process (const BlockContext& context)
    {
        for (auto& source : sources)
            source->beginBlock (context);
        node->processWithPorts (context);
    }

    std::unique_ptr<AudioProcessorNode> node;

private:
    void connect (const juce::Identifier& name, const AudioOutput& source)
    {
        for (auto* port : node->getPorts())
        {
            if (port->getName() != name)
                continue;
            if (auto* audio = dynamic_cast<AudioInput*> (port))
                audio->addSource (source);
            else if (auto* modulation = dynamic_cast<ModParameter*> (port))
                modulation->addSource (source);
            return;
        }
        throw std::logic_error ("no input " + name.toString().toStdString());
    }

    DataTree tree { ids::Node };
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    juce::AudioBuffer<float> silent;
    std::vector<std::unique_ptr<AudioOutput>> sources;
};
} // namespace tolvin::bench
