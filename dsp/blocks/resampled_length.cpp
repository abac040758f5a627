/*
 * Scales a sample count and rounds any fraction up: 3 at ratio 1.5 gives 5.
 */
#include "dsp/blocks/resampled_length.h"

#include <cmath>

namespace tolvin::dsp
{
std::uint64_t getResampledLength (std::uint64_t numSamples, double ratio) noexcept
{
    return static_cast<std::uint64_t> (std::ceil (static_cast<double> (numSamples) * ratio));
}
} // namespace tolvin::dsp
