#pragma once

#include "engine/audio_processor_node.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>

namespace tolvin
{
/** Brings one block of an audio input bus into the graph: its output
    "audioOut" carries the block the driver attached, or silence when none is
    attached. */
class InjectAudioNode final : public AudioProcessorNode
{
public:
    /** A node whose output has the bus's layout. */
    explicit InjectAudioNode (ChannelLayout busLayout);

    /** The block to bring in next, or nothing for silence; the driver sets it
        before the graph processes. Processing thread. */
    void setExternalInput (std::optional<juce::dsp::AudioBlock<const float>> block) noexcept { externalInput = block; }

    void process (const BlockContext& context) override;

private:
    AudioOutput audioOut { ids::audioOut, [this] { return layout; } };
    std::optional<juce::dsp::AudioBlock<const float>> externalInput;
    ChannelLayout layout;
};
} // namespace tolvin
