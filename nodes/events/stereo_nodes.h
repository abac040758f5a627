#pragma once

#include "dsp/blocks/smoothed_values.h"
#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** The float nearest 1/√2, which scales mid and side both ways. */
inline constexpr float midSideScale = 0.70710677f;

/** Mid and side of its input: (L + R) / √2 into "midOut" and (L − R) / √2
    into "sideOut", both mono; a mono input goes to "midOut" unscaled with
    "sideOut" zeros. Always written, silence read as zeros. */
class MidSideEncoder final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "MidSideEncoder";

    explicit MidSideEncoder (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput midOut { ids::midOut, ChannelLayout::mono };
    AudioOutput sideOut { ids::sideOut, ChannelLayout::mono };
};

/** Left and right from channel 0 of "midIn" (M) and of "sideIn" (S):
    (M + S) / √2 and (M − S) / √2 into the stereo "audioOut", the inverse of
    the encoder. Always written, silence read as zeros. */
class MidSideDecoder final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "MidSideDecoder";

    explicit MidSideDecoder (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioInput midIn { ids::midIn };
    AudioInput sideIn { ids::sideIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };
};

/** Scales the side of a stereo input by a factor that "width" (0 to 1)
    sets: 0 at width 0 (mono), 1 at 0.5 (unchanged), 2 at 1, ramping over
    5 ms. A mono input is copied to both channels of the stereo output, and
    so is it while bypassed. */
class StereoWidenerBase : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "StereoWidener";

    explicit StereoWidenerBase (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    /** The input with its channels wrapped: a mono input on both channels. */
    void writeBypassedOutput() noexcept;

protected:
    void processBlock (const BlockContext& context);

private:
    /** A new width sets the factor's target; the same width leaves a ramp alone. */
    void takeWidth (float width) noexcept;

    AudioInput audioIn { ids::audioIn };
    ModParameter width;
    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };
    dsp::SmoothedValues<1> factor;
    /** The width the factor's target was last set from; processing thread. */
    float cachedWidth = 0.5f;
};
} // namespace tolvin
