#pragma once

#include <cstdint>

namespace tolvin::dsp
{
/** The stages of the envelope generators, in the order a note runs them. */
enum class EnvelopeStage : std::uint8_t
{
    idle,
    delay,
    attack,
    hold,
    decay,
    sustain,
    release
};
} // namespace tolvin::dsp
