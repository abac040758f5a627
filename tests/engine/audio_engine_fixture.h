#pragma once

#include "engine/audio_engine.h"
#include "engine/channel_layout.h"
#include "foundation/identifiers.h"
#include "tests/support/log_capture.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvin::test
{
/** What the tests learn of the Scale nodes' ends: the thread each was
    destroyed on, and whether one went while a block was running it. */
struct NodeEnds
{
    std::vector<std::thread::id> threads() const
    {
        const std::scoped_lock held (mutex);
        return destroyedOn;
    }

    mutable std::mutex mutex;
    std::vector<std::thread::id> destroyedOn;
    std::atomic<bool> destroyedWhileProcessing { false };
};

/** The node of the engine tests: its output is its input times the "gain"
    its tree held when it was made; it keeps what the engine did to it. */
class ScaleNode final : public AudioProcessorNode
{
public:
    explicit ScaleNode (float gainToUse, NodeEnds* endsToTell = nullptr) : gain (gainToUse), ends (endsToTell)
    {
        addPorts (audioIn, audioOut);
        pieceStarts.reserve (64);
    }

    ~ScaleNode() override
    {
        if (ends == nullptr)
            return;
        if (processing.load())
            ends->destroyedWhileProcessing = true;
        const std::scoped_lock held (ends->mutex);
        ends->destroyedOn.push_back (std::this_thread::get_id());
    }

    void prepare (double sampleRate, int maxBlockSize) override
    {
        ++prepares;
        preparedSampleRate = sampleRate;
        preparedBlockSize = maxBlockSize;
    }

    void resetWhenIdle() override { ++idleResets; }
    void setNonRealtime (bool isNonRealtime) override { nonRealtime = isNonRealtime; }

    void process (const BlockContext& context) override
    {
        processing.store (true);
        processGain (context);
        processing.store (false);
    }

    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    const float gain;
    double preparedSampleRate = -1.0;
    int preparedBlockSize = -1;
    int prepares = 0, idleResets = 0;
    bool nonRealtime = false;
    /** The timeInSamples of every block processed, up to 64. */
    std::vector<std::int64_t> pieceStarts;

private:
    void processGain (const BlockContext& context)
    {
        if (pieceStarts.size() < pieceStarts.capacity())
            pieceStarts.push_back (context.timeInSamples);

        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
        {
            const auto* in = audioIn.getReadPointer (c % audioIn.getNumChannels());
            auto* out = audioOut.getWritePointer (c);
            for (std::size_t s = 0; s < audioOut.getNumSamples(); ++s)
                out[s] = gain * in[s];
        }
    }

    NodeEnds* const ends;
    std::atomic<bool> processing { false };
};

/** A "Node" tree of the type, named, with further properties. */
inline DataTree nodeTree (const juce::String& name, const juce::String& type,
                          std::initializer_list<juce::NamedValueSet::NamedValue> properties = {})
{
    DataTree tree (ids::Node, properties);
    tree.setProperty (ids::objectName, name, nullptr);
    tree.setProperty (ids::nodeType, type, nullptr);
    return tree;
}

inline DataTree cableTree (const juce::String& from, const juce::String& to)
{
    return DataTree (ids::Cable, { { ids::from, from }, { ids::to, to } });
}

/** An "AudioGraph" tree holding the children. */
inline DataTree graphTree (std::initializer_list<DataTree> children)
{
    return DataTree (ids::AudioGraph, {}, children);
}

/** "in" → a "Scale" node "amp" of that gain → "out". */
inline DataTree amplifierGraph (float gain = 2.0f)
{
    return graphTree ({ nodeTree ("amp", "Scale", { { ids::gain, gain } }), cableTree ("in", "amp.audioIn"),
                        cableTree ("amp.audioOut", "out") });
}

/** One stereo input bus "in" and one stereo output bus "out". */
inline AudioBusLayout stereoInOut()
{
    constexpr auto stereo = static_cast<int> (ChannelLayout::stereo);
    AudioBusLayout layout;
    layout.audioInputs.push_back ({ "in", stereo });
    layout.audioOutputs.push_back ({ "out", stereo });
    return layout;
}

/** An engine over the test's node types ("Scale"; "EventScript" made as a
    Scale node of gain 1; "Defaulted", a Scale node that adds its parameter
    object "gain" to its tree) and an empty host parameter group, with a clock the
    test moves and the "lua" log captured. */
struct EngineFixture
{
    explicit EngineFixture (std::unique_ptr<juce::AudioProcessorParameterGroup> parameters =
                                std::make_unique<juce::AudioProcessorParameterGroup>())
        : hostParameters (std::move (parameters))
    {
    }

    /** The Scale nodes of the prepared graph, in processing order. */
    std::vector<ScaleNode*> scaleNodes() const
    {
        std::vector<ScaleNode*> result;
        for (auto* node : engine.getGraph().getProcessingOrder())
            if (auto* scale = dynamic_cast<ScaleNode*> (node))
                result.push_back (scale);
        return result;
    }

    /** Whether the engine holds a built graph (environment and terminals). */
    bool isBuilt() const { return engine.getEnvironment() != nullptr && engine.getIO() != nullptr; }

    LuaLogCapture log;
    NodeEnds nodeEnds;
    std::unique_ptr<juce::AudioProcessorParameterGroup> hostParameters;
    int nodesCreated = 0, rebuilds = 0;
    std::uint32_t now = 100000;
    AudioEngine engine {
        [this] (const DataTree& tree, const EngineEnvironmentView&) -> std::unique_ptr<AudioProcessorNode>
        {
            const auto type = tree.getProperty (ids::nodeType).toString();
            if (type == "Defaulted")
            {
                // As node parameters do: the object a node reads is made in its tree when missing.
                auto writable = tree;
                writable.addChild (DataTree (ids::NumberParameter, { { ids::objectName, "gain" } }), -1, nullptr);
            }
            else if (type != "Scale" && type != "EventScript")
            {
                return nullptr;
            }
            ++nodesCreated;
            return std::make_unique<ScaleNode> (static_cast<float> (tree.getProperty (ids::gain, 1.0)), &nodeEnds);
        },
        *hostParameters, false, [this] { ++rebuilds; }, [this] { return now; }
    };
};
} // namespace tolvin::test
