#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

namespace tolvin
{
/** floor (seconds × sampleRate) as a ramp's length in samples, saturating:
    0 for a product that is not positive (or not a number), INT_MAX beyond it. */
inline int rampLengthInSamples (double seconds, double sampleRate) noexcept
{
    const auto samples = std::floor (seconds * sampleRate);
    if (! (samples > 0.0))
        return 0;
    return static_cast<int> (std::min (samples, static_cast<double> (INT_MAX)));
}
} // namespace tolvin
