#pragma once

#include "engine/audio_graph.h"
#include "engine/audio_input.h"
#include "engine/audio_output.h"
#include "engine/mod_parameter.h"
#include "foundation/data_tree.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tolvin
{
/** The ports a node that owns an inner graph shows its outer graph: each
    stands outside for one port of the inner graph and is named after that
    port's dotted path, so an outer cable reaches it as the node's name, a
    dot and the inner path (fsr.lfo.rate). The owner registers them as its
    ports and wires their outer connections inside itself.

    Construction and wiring run where the outer graph is built and prepared. */
class AudioGraphHolder
{
public:
    /** An exposed audio input: only the destination of outer connections,
        whose list of connected outputs the owner reads. It owns no samples,
        so its buffer operations do nothing. */
    class ProxyAudioDestination final : public AudioInput
    {
    public:
        explicit ProxyAudioDestination (const juce::Identifier& path) : AudioInput (path) {}

        void updateChannels (double, int) override {}
        void reset() override {}
        void beginBlock (const BlockContext&) override {}
    };

    /** Appends an exposed audio input named after the exposure object's "port". */
    void exposeAudioInput (const DataTree& exposure);
    /** Appends an exposed modulation input named after the exposure object's
        "port": any value from -16,000,000 to 16,000,000, default 0, bound to no tree. */
    void exposeModulationInput (const DataTree& exposure);
    /** Appends an exposed audio output under the path, its layout given by the function. */
    AudioOutput& exposeAudioOutput (const juce::String& path, AudioOutput::LayoutFunction layout);

    /** Exposes the "ExposeAudioInput", "ExposeAudioOutput" and
        "ExposeModulationInput" children of the node tree in their order; the
        outputs' layouts come from layoutOf (path). Other children are skipped. */
    template <typename LayoutOf>
    void createExposures (const DataTree& nodeTree, LayoutOf&& layoutOf);

    /** Registers the exposed ports with the node: audio inputs, audio
        outputs, then modulation inputs, each in exposure order. The first
        exposed audio input becomes the main input, the first output the main output. */
    void registerPorts (AudioProcessorNode& node);

    /** Logs (on "lua") every exposed port whose path names no port of the
        inner graph, or one of another class; such a port stays, unwired inside. */
    void checkExposures (const AudioGraph& innerGraph, std::string_view nodeTypeName) const;

    const std::vector<std::unique_ptr<ProxyAudioDestination>>& getAudioInputs() const noexcept { return audioInputs; }
    const std::vector<std::unique_ptr<ModParameter>>& getModulationInputs() const noexcept { return modulationInputs; }
    const std::vector<std::unique_ptr<AudioOutput>>& getAudioOutputs() const noexcept { return audioOutputs; }

private:
    /** The exposure object's "port" as text. */
    static juce::String getPath (const DataTree& exposure);
    /** Whether the child is an "ExposeAudioOutput" object. */
    static bool isAudioOutputExposure (const DataTree& child);
    /** Exposes one input child; other children are ignored. */
    void exposeInput (const DataTree& child);

    std::vector<std::unique_ptr<ProxyAudioDestination>> audioInputs;
    std::vector<std::unique_ptr<ModParameter>> modulationInputs;
    std::vector<std::unique_ptr<AudioOutput>> audioOutputs;
};

template <typename LayoutOf>
void AudioGraphHolder::createExposures (const DataTree& nodeTree, LayoutOf&& layoutOf)
{
    for (int i = 0; i < nodeTree.getNumChildren(); ++i)
    {
        const auto child = nodeTree.getChild (i);
        if (isAudioOutputExposure (child))
        {
            const auto path = getPath (child);
            exposeAudioOutput (path, [layoutOf, path] { return layoutOf (path); });
        }
        else
        {
            exposeInput (child);
        }
    }
}
} // namespace tolvin
