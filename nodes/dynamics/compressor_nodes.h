#pragma once

#include "engine/audio_processor_node.h"
#include "nodes/dynamics/feedback_compressor.h"
#include "nodes/dynamics/feedforward_compressor.h"

#include <string_view>

namespace tolvin
{
/** The choices of the dynamics nodes' "levelDetectorMode" and "configuration". */
namespace dynamics_choices
{
    inline const juce::Identifier peak { "peak" };
    inline const juce::Identifier rms { "rms" };
    inline const juce::Identifier returnToZero { "returnToZero" };
    inline const juce::Identifier logDomain { "logDomain" };
} // namespace dynamics_choices

/** What the two compressors share: "attackTime" and "releaseTime" (0 to 10
    s, 0.2 and 0.1), "slope" (−1 to 1, 0.5), "kneeWidth" (0 to 80 dB),
    "makeUpGain" (−60 to 60 dB), "dryGain" (0 to 1, the input mixed in
    parallel: 0.5 at −10 dB, 1 at unity), "autoMakeUpGainEnabled",
    "levelDetectorMode" ("peak", "rms"), "configuration" ("returnToZero",
    "logDomain"), "audioOut" (stereo when any audio input is) and "gainOut"
    (mono, the gain factor). The derived node adds its inputs and own
    parameters; for BypassMixin. */
template <typename Detector>
class CompressorBase : public AudioProcessorNode
{
public:
    void initialise() override
    {
        update (false);
        compressor.reset();
    }

protected:
    explicit CompressorBase (const DataTree& tree);

    /** Hands the shared parameters at the block's start or end to the detector, in their order. */
    void updateShared (bool atBlockEnd) noexcept;
    /** The derived node's whole parameter update. */
    virtual void update (bool atBlockEnd) noexcept = 0;

    static float read (const ModParameter& parameter, bool atBlockEnd)
    {
        return atBlockEnd ? parameter.getValueAtBlockEnd() : parameter.getValueAtBlockStart();
    }

    Detector compressor;
    ModParameter attackTime;
    ModParameter releaseTime;
    ModParameter slope;
    ModParameter kneeWidth;
    ModParameter makeUpGain;
    ModParameter dryGain;
    NumberParameter<int> autoMakeUpGainEnabled;
    ChoiceParameterOptionalCallback<0> levelDetectorMode;
    ChoiceParameterOptionalCallback<0> configuration;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    AudioOutput gainOut { ids::gainOut, ChannelLayout::mono };
};

/** A compressor whose gain comes from its input, or from "sidechain" when
    "sidechainEnabled" is 1: the shared parameters and "audioIn", "sidechain"
    (a stereo one is heard as its mean), "threshold" (−60 to 0 dB, 0). A mono
    audioIn with a stereo sidechain gives a stereo audioOut whose two
    channels both carry the compressed audio. */
class FeedforwardCompressorBase : public CompressorBase<dsp::FeedforwardCompressor>
{
public:
    static constexpr std::string_view typeName = "FeedforwardCompressor";

    explicit FeedforwardCompressorBase (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;

protected:
    void processBlock (const BlockContext& context);

private:
    void update (bool atBlockEnd) noexcept override;

    /** The mean of a stereo sidechain, one channel of the largest block. */
    juce::AudioBuffer<float> scratchBuffer;
    AudioInput audioIn { ids::audioIn };
    AudioInput sidechain { ids::sidechain };
    ModParameter threshold;
    NumberParameter<int> sidechainEnabled;
};

/** A compressor whose gain comes from its own previous output: the shared
    parameters and "audioIn", "preGain" (−60 to 60 dB, 0, before the loop;
    the automatic make-up is −preGain (1 + slope) / 2). */
class FeedbackCompressorBase : public CompressorBase<dsp::FeedbackCompressor>
{
public:
    static constexpr std::string_view typeName = "FeedbackCompressor";

    explicit FeedbackCompressorBase (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;

protected:
    void processBlock (const BlockContext& context);

private:
    void update (bool atBlockEnd) noexcept override;

    AudioInput audioIn { ids::audioIn };
    ModParameter preGain;
};
} // namespace tolvin
