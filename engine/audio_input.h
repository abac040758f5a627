#pragma once

#include "engine/audio_output.h"
#include "engine/destination_interface.h"

#include <initializer_list>
#include <optional>

namespace tolvin
{
/** An audio input of a node.

    An input that accepts exactly one layout always has it; one that accepts
    both (the default) follows its sources: stereo when any connected output
    is stereo, else mono. Each block the input holds the sum of its non-silent
    sources (channel c of the input takes channel c modulo the source's count,
    so a mono input fed stereo takes the left channel); it is silent when no
    source is, and an input with exactly one source of its own layout reads
    that source's samples in place. Nodes only read inputs. */
class AudioInput : public Port, public PortWithBuffer, public DestinationInterface<AudioConnection>
{
public:
    /** An input accepting these layouts (at most two; two or none mean "follow the sources"). */
    AudioInput (const juce::Identifier& name, std::initializer_list<ChannelLayout> acceptedLayouts);
    /** An input accepting mono and stereo. */
    explicit AudioInput (const juce::Identifier& name);

    juce::String getType() const override { return "Audio Input"; }
    bool isInput() const override { return true; }

    /** The layout the accepted layouts and the sources give now. */
    ChannelLayout getChannelLayout() const;
    /** The layout as last resolved (at preparation), resolving and keeping it first when it never was. */
    ChannelLayout resolveLayout();
    /** The one source read in place, or null. */
    const AudioOutput* getDirectSource() const noexcept { return directSource; }

    void updateChannels (double sampleRate, int maxBlockSize) override;
    void beginBlock (const BlockContext& context) override;

private:
    std::array<ChannelLayout, 2> acceptedLayouts {};
    std::size_t numAcceptedLayouts = 0;
    const AudioOutput* directSource = nullptr;
    std::optional<ChannelLayout> resolvedLayout;
    // Set while the sources are asked for their layouts; mutable because asking does not change the input.
    mutable bool askingSources = false;
};
} // namespace tolvin
