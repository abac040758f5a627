#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvin::dsp
{
/** The largest of the last W inputs, the current one included, in amortised
    constant time per sample. Candidates are kept as (value, arrival position)
    pairs in a ring whose values never rise from the oldest to the newest, so
    nothing is aged per sample and a falling input costs no more than any
    other. Allocates only in setMaximumWindow. Audio thread only, after the
    owner's prepare. */
class SlidingMaximum
{
public:
    /** Maximum window 8, window 8, reset. */
    SlidingMaximum();

    /** Sizes the candidate ring for windows up to maximumWindow samples (at
        least 1), lowers the window to it when it was longer, then resets.
        Allocates; call from prepare. */
    void setMaximumWindow (std::size_t maximumWindow);

    /** Sets W, clamped to [1, maximum window]. A shorter window takes effect at
        the next input: every candidate W or more samples old leaves then. A
        longer one grows with the inputs to come: an input already let go
        does not return. */
    void setWindowLength (std::size_t numSamples) noexcept;
    std::size_t getWindowLength() const noexcept { return windowLength; }

    /** Forgets every input: the maxima to come cover only the inputs after it. */
    void reset() noexcept;

    /** Takes the next input and returns the maximum of the last W inputs. */
    float process (float input) noexcept;

private:
    struct Candidate
    {
        float value;
        /** The input's position, counted in 32 bits; only differences are
            read, so the wrap round is harmless for windows below 2^32. */
        std::uint32_t position;
    };

    std::size_t next (std::size_t index) const noexcept { return index + 1 == ring.size() ? 0 : index + 1; }
    std::size_t previous (std::size_t index) const noexcept { return (index == 0 ? ring.size() : index) - 1; }

    /** Room for W + 1 candidates plus the free slot that tells full from empty. */
    std::vector<Candidate> ring;
    std::size_t front = 0;
    std::size_t back = 0;
    std::uint32_t position = 0;
    std::size_t windowLength = 8;
    std::size_t maximumWindow = 8;
};
} // namespace tolvin::dsp
