#pragma once

#include <cstdint>

namespace tolvin::dsp
{
/** The length of a block of numSamples after a rate change by ratio (new rate /
    old rate): ceil(numSamples × ratio), computed in double. */
std::uint64_t getResampledLength (std::uint64_t numSamples, double ratio) noexcept;
} // namespace tolvin::dsp
