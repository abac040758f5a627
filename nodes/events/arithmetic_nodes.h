#pragma once

#include "dsp/blocks/linear_ramp.h"
#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** Adds a modulatable offset to its input: x + offset, the offset ramping
    linearly over 5 ms when it changes. A silent input with an offset of 0
    gives a silent output; any other offset is written even over silence. */
class Offset final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Offset";

    explicit Offset (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    static constexpr double rampSeconds = 0.005;
    static constexpr double offsetLimit = 16'000'000.0;

    bool isAtRestOnZero() const noexcept;

    AudioInput audioIn { ids::audioIn };
    ModParameter offset;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    dsp::LinearRamp offsetRamp;
};
} // namespace tolvin
