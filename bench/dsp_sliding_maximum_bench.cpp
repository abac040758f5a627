// Our sliding maximum against a std::deque wedge of (value, position) pairs
// (JUCE has none), a window of 4800 samples over blocks of 128: on noise and
// on a falling ramp, where every input of the window stays a candidate.
// Reports per block "ours", "deque" and "ratio" (goal: 1.5 or less).
#include "bench/batch_comparison.h"
#include "dsp/blocks/sliding_maximum.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <deque>
#include <vector>

namespace
{
constexpr std::size_t window = 4800;
constexpr std::size_t blockLength = 128;

class DequeWedge
{
public:
    float process (float x)
    {
        ++position;
        while (! candidates.empty() && candidates.back().first <= x)
            candidates.pop_back();
        candidates.emplace_back (x, position);
        while (position - candidates.front().second >= window)
            candidates.pop_front();
        return candidates.front().first;
    }

private:
    std::deque<std::pair<float, std::size_t>> candidates;
    std::size_t position = 0;
};

void slidingMaximum (benchmark::State& state)
{
    const bool falling = state.range (0) != 0;
    std::vector<float> inputs (window * 4);
    juce::Random random (5);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = falling ? 1.0f - static_cast<float> (i) / static_cast<float> (inputs.size()) : random.nextFloat();

    tolvin::dsp::SlidingMaximum ours;
    ours.setMaximumWindow (window);
    ours.setWindowLength (window);
    DequeWedge theirs;
    std::size_t oursAt = 0, theirsAt = 0;
    float sink = 0.0f;

    tolvin::bench::compareInBatches (
        state, 100, "ours",
        [&]
        {
            for (std::size_t i = 0; i < blockLength; ++i, oursAt = (oursAt + 1) % inputs.size())
                sink += ours.process (inputs[oursAt]);
        },
        "deque",
        [&]
        {
            for (std::size_t i = 0; i < blockLength; ++i, theirsAt = (theirsAt + 1) % inputs.size())
                sink += theirs.process (inputs[theirsAt]);
        });
    benchmark::DoNotOptimize (sink);
}
BENCHMARK (slidingMaximum)->ArgName ("falling")->Arg (0)->Arg (1);
} // namespace
