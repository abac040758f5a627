#pragma once

#include "dsp/blocks/svf_peaking_equalizer.h"
#include "dsp/blocks/svf_shelving_filter.h"
#include "engine/audio_processor_node.h"
#include "nodes/dynamics/feedforward_compressor.h"

#include <string_view>

namespace tolvin
{
/** The frame of an equaliser band whose gain follows the level of its input
    as a compressor's does: "audioIn", "frequency" (5 to 22000 Hz, 1000),
    "Q" (0.01 to 40, 1), "threshold" (−60 to 0 dB, 0), "slope" (−1 to 1,
    0.5), "attackTime" and "releaseTime" (0 to 10 s, 0.2 and 0.1),
    "kneeWidth" (0 to 80 dB), "makeUpGain" (−60 to 60 dB, the band's gain
    while below the threshold), "levelDetectorMode", "configuration",
    "audioOut" (the input's layout) and "gainOut" (mono, the reduction alone
    as a factor). Stereo is detected on the mean of the channels and one gain
    drives both. For BypassMixin. */
template <typename Filter>
class DynamicEqualizerBase : public AudioProcessorNode
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;

protected:
    explicit DynamicEqualizerBase (const DataTree& tree);

    /** Applies the parameters' values at the block's start or end to the section and the detector. */
    void update (bool atBlockEnd) noexcept;
    /** The output block: audioOut's channels, then gainOut's. */
    template <typename Run>
    void processWith (Run&& run) noexcept;

    Filter filter;
    dsp::FeedforwardCompressor detector;
    AudioInput audioIn { ids::audioIn };
    ModParameter frequency;
    ModParameter q;
    ModParameter threshold;
    ModParameter slope;
    ModParameter attackTime;
    ModParameter releaseTime;
    ModParameter kneeWidth;
    ModParameter makeUpGain;
    ChoiceParameterOptionalCallback<0> levelDetectorMode;
    ChoiceParameterOptionalCallback<0> configuration;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    AudioOutput gainOut { ids::gainOut, ChannelLayout::mono };
};

/** One bell whose gain at "frequency" is the detector's signal gain. */
class DynamicPeakingEqualizerBase : public DynamicEqualizerBase<dsp::SVF::PeakingEqualizer>
{
public:
    static constexpr std::string_view typeName = "DynamicPeakingEqualizer";

    explicit DynamicPeakingEqualizerBase (const DataTree& tree);

protected:
    void processBlock (const BlockContext& context);
};

/** One shelf whose gain below the cutoff ("mode" "lowShelf") or above it
    ("highShelf") is the detector's signal gain, the other side at unity. A
    change of mode keeps the envelope and the section's state. */
class DynamicShelvingFilterBase : public DynamicEqualizerBase<dsp::SVF::ShelvingFilter>
{
public:
    static constexpr std::string_view typeName = "DynamicShelvingFilter";

    explicit DynamicShelvingFilterBase (const DataTree& tree);

protected:
    void processBlock (const BlockContext& context);

private:
    ChoiceParameterOptionalCallback<0> mode;
};
} // namespace tolvin
