/*
 * Feeds streams into a sliding window maximum one sample at a time and compares each result with
 * the maximum of the inputs the window covers, the newest included. Short streams have their
 * results written out; long ones are checked against a separately built range table, with the
 * window length changing on the way. The window length is limited by the maximum window, so that
 * is set first.
 */
#include "dsp/blocks/sliding_maximum.h"
#include "tests/support/case_name.h"
#include "tests/support/test_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using ::testing::ElementsAreArray;
using tolvin::dsp::SlidingMaximum;

std::vector<float> run (SlidingMaximum& maximum, const std::vector<float>& inputs)
{
    std::vector<float> results;
    for (const auto x : inputs)
        results.push_back (maximum.process (x));
    return results;
}

struct MaximumCase
{
    const char* what;
    std::size_t window;
    std::vector<float> inputs;
    std::vector<float> expected;
};

// In the second row the 5 counts for three results, its own and the next two, and then the 2 takes
// over for as long as it is in the window. In the sixth the later 5 must replace the earlier one:
// were only the first kept, the fourth result would fall to 3.
const MaximumCase maximumCases[] = {
    { "a window of one gives each input", 1, { 3.0f, -1.0f, 2.0f, 2.0f, 0.5f }, { 3.0f, -1.0f, 2.0f, 2.0f, 0.5f } },
    { "a peak held for the window", 3, { 5, 1, 2, 0, 0, 0 }, { 5, 5, 5, 2, 2, 0 } },
    { "rising inputs", 4, { 1, 2, 3, 4 }, { 1, 2, 3, 4 } },
    { "falling inputs", 4, { 4, 3, 2, 1, 0 }, { 4, 4, 4, 4, 3 } },
    { "equal inputs", 2, { 0.5f, 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f, 0.5f } },
    { "an equal value again after a dip", 3, { 5, 3, 5, 1, 1, 1 }, { 5, 5, 5, 5, 5, 1 } },
    { "small inputs after the reset", 3, { 0.5f, 0.2f }, { 0.5f, 0.5f } },
    { "negative inputs see no zeros before them", 3, { -1, -2, -3, -4 }, { -1, -1, -1, -2 } },
};

class SlidingMaximumCases : public ::testing::TestWithParam<MaximumCase>
{
};

TEST_P (SlidingMaximumCases, GivesTheMaximumOfTheWindow)
{
    const auto& c = GetParam();
    SlidingMaximum maximum;
    maximum.setMaximumWindow (8);
    maximum.setWindowLength (c.window);
    EXPECT_THAT (run (maximum, c.inputs), ElementsAreArray (c.expected));
}

INSTANTIATE_TEST_SUITE_P (Table, SlidingMaximumCases, ::testing::ValuesIn (maximumCases),
                          tolvin::test::NameFromWhat {});

/** Maxima of any range of a stream by a table of the maxima of every run of
    2^k inputs (a sparse table): independent of the class and fast enough for
    windows of 70000. */
class RangeMaximum
{
public:
    explicit RangeMaximum (const std::vector<float>& inputs) : levels { inputs }
    {
        for (std::size_t run = 2; run <= inputs.size(); run *= 2)
        {
            // A reference into levels, valid only until the push_back below, which may move the
            // elements. The new level is therefore finished before it is added.
            const auto& below = levels.back();
            std::vector<float> level (inputs.size() - run + 1);
            // A run of 2^k inputs is two runs of half the length side by side, so its maximum is
            // the larger of their two maxima.
            for (std::size_t i = 0; i < level.size(); ++i)
                level[i] = std::max (below[i], below[i + run / 2]);
            levels.push_back (std::move (level));
        }
    }

    /** The maximum of inputs[from, to), from < to. */
    float operator() (std::size_t from, std::size_t to) const
    {
        // Finds the largest k with 2^k no longer than the range, then takes one run from each end.
        // For a length of 5, k is 2 and two runs of 4 overlap in the middle, which does a maximum
        // no harm.
        std::size_t k = 0;
        while ((std::size_t { 2 } << k) <= to - from)
            ++k;
        return std::max (levels[k][from], levels[k][to - (std::size_t { 1 } << k)]);
    }

private:
    // levels[k][i] is the maximum of the 2^k inputs from i on; levels[0] is the inputs themselves.
    std::vector<std::vector<float>> levels;
};

// The windows must be in order of their first sample, as the test walks through them once.
struct StreamCase
{
    const char* what;
    std::size_t maximumWindow;
    /** The window from each sample on: (first sample, window). */
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    // On a falling ramp the maximum is always the oldest input in the window, so none can be
    // dropped before its time.
    bool falling;
};

const StreamCase streamCases[] = {
    { "noise under a window of 4800", 4800, { { 0, 4800 } }, false },
    { "a falling ramp fills the ring", 4800, { { 0, 4800 } }, true },
    { "a window longer than 16 bits", 70000, { { 0, 70000 } }, true },
    { "a shrinking window retires old candidates at once", 100, { { 0, 100 }, { 500, 7 }, { 900, 60 } }, true },
    { "a grown window does not reach back past inputs let go", 64, { { 0, 3 }, { 200, 64 } }, true },
    { "a window moved up and down over noise", 64, { { 0, 64 }, { 300, 1 }, { 400, 33 }, { 700, 2 } }, false },
};

class SlidingMaximumStreams : public ::testing::TestWithParam<StreamCase>
{
};

// Sample for sample the result must be the maximum of the inputs the current
// window covers, never reaching back past an input a shorter window had
// already let go.
TEST_P (SlidingMaximumStreams, MatchBruteForce)
{
    const auto& c = GetParam();
    // The floor of 1500 lets the window changes, the last at sample 900, take place even where
    // three times the maximum window is only 192 or 300.
    const std::size_t length = std::max<std::size_t> (3 * c.maximumWindow, 1500);

    std::vector<float> inputs = tolvin::test::noise (1, length, 7)[0];
    if (c.falling)
        for (std::size_t i = 0; i < length; ++i)
            inputs[i] = 1.0f - static_cast<float> (i) / static_cast<float> (length);

    SlidingMaximum maximum;
    maximum.setMaximumWindow (c.maximumWindow);
    const RangeMaximum rangeMaximum (inputs);
    auto window = c.windows.begin();
    std::size_t start = 0;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (window != c.windows.end() && window->first == i)
            maximum.setWindowLength ((window++)->second);

        const auto w = maximum.getWindowLength();
        // The start never moves back. When the window grows from 3 to 64 at sample 200, the start
        // stays at 197 until sample 261, when 64 inputs no longer reach that far. The comparison
        // comes before the subtraction because the type is unsigned.
        start = std::max (start, i + 1 > w ? i + 1 - w : 0);
        const auto expected = rangeMaximum (start, i + 1);
        // process() stands first in the condition so that it runs for each sample. Mismatches are
        // counted, but only the first is reported.
        if (maximum.process (inputs[i]) != expected && mismatches++ == 0)
            ADD_FAILURE() << "first mismatch at sample " << i;
    }
    EXPECT_EQ (mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P (Table, SlidingMaximumStreams, ::testing::ValuesIn (streamCases),
                          tolvin::test::NameFromWhat {});

TEST (SlidingMaximum, WindowIsKeptWithinTheMaximumWindow)
{
    SlidingMaximum maximum;
    EXPECT_EQ (maximum.getWindowLength(), 8u);

    // Lowering the maximum pulls a longer window down with it, without a call to
    // setWindowLength().
    maximum.setMaximumWindow (5);
    EXPECT_EQ (maximum.getWindowLength(), 5u);

    maximum.setWindowLength (0);
    EXPECT_EQ (maximum.getWindowLength(), 1u);
    maximum.setWindowLength (6);
    EXPECT_EQ (maximum.getWindowLength(), 5u);
}

TEST (SlidingMaximum, ResetAndANewMaximumWindowForgetEveryInput)
{
    SlidingMaximum maximum;
    maximum.setWindowLength (4);

    maximum.process (9.0f);
    // A window of 4 would still cover the 9 at the next input, so a result of 1 shows that it was
    // forgotten.
    maximum.reset();
    EXPECT_EQ (maximum.process (1.0f), 1.0f);

    maximum.process (9.0f);
    maximum.setMaximumWindow (8);
    EXPECT_EQ (maximum.process (1.0f), 1.0f);
}
} // namespace
