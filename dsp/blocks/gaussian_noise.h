#pragma once

#include <cstdint>

namespace tolvin::dsp
{
/** Gaussian noise by the polar method over a 48-bit linear congruential
    generator, with a fast logarithm: the same seed gives the same sequence on
    every machine. The owner chooses seed, mean and stddev and calls reset.
    Audio thread only; allocation-free. */
struct GaussianNoise
{
    /** The state takes the seed; no value is cached. */
    void reset() noexcept
    {
        state = seed;
        cached = 0.0f;
    }

    /** The next value: every other call returns the second of a pair. */
    float next() noexcept;

    /** Only the low 48 bits are used. */
    std::uint64_t state = 0;
    std::uint32_t seed = 0;
    float mean = 0.0f;
    float stddev = 1.0f;
    /** The unscaled second value of the last pair; 0: none. */
    float cached = 0.0f;
};
} // namespace tolvin::dsp
