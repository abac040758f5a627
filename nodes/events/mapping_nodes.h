#pragma once

#include "dsp/blocks/linear_loudness_gain.h"
#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** Maps [minInput, maxInput] onto [minOutput, maxOutput] along a straight
    line, inputs outside the first interval limited to its ends; equal input
    ends give minOutput. Silent input, silent output. */
class LinearMapping final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "LinearMapping";

    explicit LinearMapping (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    NumberParameter<double> minInput;
    NumberParameter<double> maxInput;
    NumberParameter<double> minOutput;
    NumberParameter<double> maxOutput;
};

/** Two straight segments that meet at (centerInput, centerOutput): from
    (minInput, minOutput) to the centre and on to (maxInput, maxOutput),
    inputs limited to [minInput, maxInput]; the centre itself takes the upper
    segment. Input points that do not rise strictly give centerOutput.
    Silent input, silent output. */
class DualLinearMapping final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "DualLinearMapping";

    explicit DualLinearMapping (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    NumberParameter<double> minInput;
    NumberParameter<double> centerInput;
    NumberParameter<double> maxInput;
    NumberParameter<double> minOutput;
    NumberParameter<double> centerOutput;
    NumberParameter<double> maxOutput;
};

/** Scales its input by the loudness curve of "value" (0 to 1, ramping over
    5 ms): 0 at 0, the gain of "dBGainAtHalf" at 0.5 and of "dBGainAtFull" at
    1 (dsp::LinearLoudnessGain, whose limit curves keep every pair of the
    ranges finite). A silent input gives silence and leaves the ramp where it
    was. */
class LinearLoudnessGain final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "LinearLoudnessGain";

    explicit LinearLoudnessGain (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    void updateRange() noexcept;

    AudioInput audioIn { ids::audioIn };
    ModParameter value;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    NumberParameter<double, 1> dBGainAtHalf;
    NumberParameter<double, 1> dBGainAtFull;
    dsp::LinearLoudnessGain curve;
};
} // namespace tolvin
