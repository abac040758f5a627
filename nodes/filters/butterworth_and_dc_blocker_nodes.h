#pragma once

#include "dsp/blocks/butterworth_filter.h"
#include "dsp/blocks/first_order_high_pass.h"
#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** A Butterworth low-pass or high-pass of order 2 × "numStages": "audioIn",
    "audioOut" (stereo when the input is) and the settings "frequency" (5 to
    22000 Hz, the −3 dB point, default 1000), "numStages" (1 to 10, default
    1) and "mode" ("lpf", the default, or "hpf"), read at every block. A
    change designs the filter again and restarts it from silence, with no
    ramp; changing "numStages" allocates nothing. For BypassMixin. */
class ButterworthFilterBase : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "ButterworthFilter";

    explicit ButterworthFilterBase (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;

protected:
    void processBlock (const BlockContext& context);

private:
    static constexpr int maximumStages = 10;

    /** Takes the settings into the cascade; whether any changed. */
    bool takeSettings() noexcept;

    dsp::ButterworthFilter<2> cascade;
    AudioInput audioIn { ids::audioIn };
    NumberParameter<double> frequency;
    NumberParameter<int> numStages;
    ChoiceParameterOptionalCallback<0> mode;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** A first-order high-pass that removes a constant offset: "audioIn",
    "audioOut" (stereo when the input is) and the setting "frequency" (1 to
    100 Hz, default 20; at most a quarter of the sample rate), read at every
    block; a change restarts the filter from silence. For BypassMixin. */
class DCBlockerBase : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "DCBlocker";

    explicit DCBlockerBase (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() override;

protected:
    void processBlock (const BlockContext& context);

private:
    dsp::FirstOrderHighPass highPass;
    AudioInput audioIn { ids::audioIn };
    NumberParameter<double> frequency;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};
} // namespace tolvin
