#include "dsp/blocks/sliding_maximum.h"

#include <algorithm>

namespace tolvin::dsp
{
SlidingMaximum::SlidingMaximum()
{
    setMaximumWindow (8);
}

void SlidingMaximum::setMaximumWindow (std::size_t newMaximumWindow)
{
    maximumWindow = std::max<std::size_t> (newMaximumWindow, 1);
    ring.assign (maximumWindow + 2, {});
    windowLength = std::min (windowLength, maximumWindow);
    reset();
}

void SlidingMaximum::setWindowLength (std::size_t numSamples) noexcept
{
    windowLength = std::clamp<std::size_t> (numSamples, 1, maximumWindow);
}

void SlidingMaximum::reset() noexcept
{
    position = 0;
    front = back = 0;
}

float SlidingMaximum::process (float input) noexcept
{
    ++position;

    // Values never rise towards the back: an input at least as large as a
    // candidate outlives it, so that candidate can never be the maximum again.
    while (front != back && ring[previous (back)].value <= input)
        back = previous (back);

    ring[back] = { input, position };
    back = next (back);

    // The input just queued is never retired, so the loop stops at it.
    while (position - ring[front].position >= windowLength)
        front = next (front);

    return ring[front].value;
}
} // namespace tolvin::dsp
