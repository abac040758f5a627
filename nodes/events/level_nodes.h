#pragma once

#include "dsp/blocks/linear_ramp.h"
#include "engine/audio_processor_node.h"

#include <cstdint>
#include <string_view>

namespace tolvin
{
/** A gain in dB ("gain", −80 to 40) that it can learn: while "measure" is 1
    it measures the input's peak or RMS level ("mode"), and when "measure"
    goes back to 0 it sets the gain that brings that level to "target" (dB),
    writing it into "gain" (in an engine, on the real-time copy of the tree,
    which the mirror carries to the project's). A mode change while not
    measuring applies the last measurement again. The gain ramps over 10 ms;
    the output is always written. */
class LearnGain final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "LearnGain";

    explicit LearnGain (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    static constexpr double rampSeconds = 0.01;
    static constexpr double minimumDecibels = -80.0;
    static constexpr double maximumDecibels = 40.0;
    /** Levels below this count as this, so that a near silence does not ask for an enormous gain. */
    static constexpr float smallestLevel = 0.001f;

    /** Brings the node in line with its parameters. The constructor's forced
        run adopts the mode without applying the (empty) measurement, so that
        a saved "gain" survives construction. */
    void updateParameters (bool force) noexcept;
    /** Turns the measurement into the gain and writes it into "gain". */
    void applyMeasurement() noexcept;
    void clearMeasurement() noexcept;
    void measureBlock() noexcept;

    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    NumberParameter<int> measure;
    ChoiceParameterOptionalCallback<0> mode;
    NumberParameter<double> gain;
    NumberParameter<double> target;
    /** The child tree of "gain", where the learned gain is written. */
    DataTree gainTree;

    dsp::LinearRamp smoothedGain;
    float targetLevel = 0.1f;
    int currentMode = 0;
    bool measuring = false;
    double lastGain = 0.0;
    double lastTarget = 0.0;
    int lastMode = -1;

    double peak = 0.0;
    double sumOfSquares = 0.0;
    std::uint64_t sampleCount = 0;
};

/** Scales its input by a modulatable gain in dB ("gain", −80 to 40), the
    linear factor ramping over "attackTime" when it rises and "releaseTime"
    when it falls (0 to 10 s each; 0 jumps). A silent input gives silence and
    leaves the ramp where it was. */
class DecibelGain final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "DecibelGain";

    explicit DecibelGain (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    ModParameter gain;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    NumberParameter<double> attackTime;
    NumberParameter<double> releaseTime;

    dsp::LinearRamp linearGain;
    double sampleRate = 44100.0;
    float lastGain = 0.0f;
};
} // namespace tolvin
