#pragma once

#include "dsp/blocks/linear_ramp.h"
#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** The equal-power law of "EqualPowerBlend": p (t), a polynomial close to
    sin (πt / 2) with p (0) = 0, p (1) = 1 and p (t)² + p (1 − t)² within
    [0.9911, 1]. */
inline float equalPowerGain (float t) noexcept
{
    const auto t2 = t * t;
    return ((t2 * 0.079333656f - 0.64305437f) * t2 + 1.5637207f) * t;
}

/** The gains of A and B at blend x under each law. */
struct EqualPowerLaw
{
    static constexpr std::string_view typeName = "EqualPowerBlend";
    static float gainA (float x) noexcept { return equalPowerGain (1.0f - x); }
    static float gainB (float x) noexcept { return equalPowerGain (x); }
};

struct LinearLaw
{
    static constexpr std::string_view typeName = "LinearBlend";
    static float gainA (float x) noexcept { return 1.0f - x; }
    static float gainB (float x) noexcept { return x; }
};

/** A crossfade from "audioInA" (blend 0) to "audioInB" (blend 1), "blend"
    ramping over 5 ms, each input's channels wrapped to the output's. Settled
    on 0 with A silent, or on 1 with B silent, the output is silent. */
template <typename Law>
class Blend final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = Law::typeName;

    explicit Blend (const DataTree& tree);

    void prepare (double sampleRate, int maxBlockSize) override;
    void initialise() override;
    void process (const BlockContext& context) override;

private:
    static constexpr double rampSeconds = 0.005;

    void mix (std::size_t start, std::size_t count, const float* blends) noexcept;
    void mix (std::size_t start, std::size_t count, float blend) noexcept;

    AudioInput audioInA { ids::audioInA };
    AudioInput audioInB { ids::audioInB };
    ModParameter blend;
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    dsp::LinearRamp blendRamp;
};

using EqualPowerBlend = Blend<EqualPowerLaw>;
using LinearBlend = Blend<LinearLaw>;

extern template class Blend<EqualPowerLaw>;
extern template class Blend<LinearLaw>;
} // namespace tolvin
