#pragma once

#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** Copies its input to its output; the output is stereo when the input is.
    The graph bypasses these junctions where it can. */
class PassThru final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "PassThru";

    PassThru();
    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** Splits a signal into two mono outputs: left and right, or the mono input on both. */
class DualMonoSplitter final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "DualMonoSplitter";

    DualMonoSplitter();
    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput leftOut { ids::leftOut, ChannelLayout::mono };
    AudioOutput rightOut { ids::rightOut, ChannelLayout::mono };
};

/** Joins the first channels of two inputs into one stereo output; a silent
    side gives zeros. */
class DualMonoMerger final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "DualMonoMerger";

    DualMonoMerger();
    void prepare (double sampleRate, int maxBlockSize) override;
    void process (const BlockContext& context) override;

private:
    AudioInput leftIn { ids::leftIn };
    AudioInput rightIn { ids::rightIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };
};
} // namespace tolvin
