#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace tolvin::test
{
/** Channels of samples. */
using Signal = std::vector<std::vector<float>>;

/** Uniform noise in [-1, 1), the same for the same seed. */
inline Signal noise (std::size_t numChannels, std::size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    Signal signal (numChannels, std::vector<float> (length));
    for (auto& channel : signal)
        for (auto& x : channel)
            x = sample (generator);
    return signal;
}

/** A unit impulse at the first sample of every channel. */
inline Signal impulse (std::size_t numChannels, std::size_t length)
{
    Signal signal (numChannels, std::vector<float> (length, 0.0f));
    for (auto& channel : signal)
        channel[0] = 1.0f;
    return signal;
}
} // namespace tolvin::test
