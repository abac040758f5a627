#pragma once

#include "engine/channel_layout.h"
#include "engine/port.h"
#include "engine/port_with_buffer.h"
#include "foundation/unique_function.h"

namespace tolvin
{
/** An audio output of a node. Its layout comes from a function asked afresh
    whenever the layout is needed (at preparation), so an output can follow
    the node's inputs: pass `[this] { return getInputsLayout(); }`.

    Each block the node writes every sample of every channel (getWritePointer,
    getWriteBlock, copyFrom, addFrom), or calls setSilent and writes nothing. */
class AudioOutput : public Port, public PortWithBuffer
{
public:
    using LayoutFunction = UniqueFunction<ChannelLayout()>;

    /** An output whose layout the function gives. */
    AudioOutput (const juce::Identifier& name, LayoutFunction layoutFunction);
    /** An output of a fixed layout. */
    AudioOutput (const juce::Identifier& name, ChannelLayout fixedLayout);

    juce::String getType() const override { return "Audio Output"; }
    bool isInput() const override { return false; }

    /** The layout the function gives now; not cached. */
    ChannelLayout getChannelLayout() const;

    /** Declares this block silent: readers see zeros, nothing need be written.
        Only after the block began (inside process). */
    void setSilent() noexcept { silent = true; }

    void updateChannels (double sampleRate, int maxBlockSize) override;
    void beginBlock (const BlockContext& context) override;

private:
    // Mutable because asking for the layout does not change the output.
    mutable LayoutFunction layoutFunction;
};
} // namespace tolvin
