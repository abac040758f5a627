/*
 * Tests the FIR filter from its coefficients to its output. A helper builds a filter from taps,
 * and another streams a whole signal through it in chosen block lengths, in place or into a
 * separate buffer. The mode cases check how the taps are classified and the exact impulse
 * response; the stream cases compare noise with a convolution computed directly. The remaining
 * tests cover the history: it is cleared by new coefficients and silent at the start.
 */
#include "dsp/blocks/fir_filter.h"
#include "tests/support/case_name.h"
#include "tests/support/test_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace
{
using tolvin::test::PrintTo;

using ::testing::ElementsAreArray;
using tolvin::dsp::FIRFilter;
using Mode = FIRFilter::Mode;
using tolvin::test::impulse;
using tolvin::test::noise;
using tolvin::test::Signal;

// The taps are assigned first because setCoefficients() takes no argument and works from the
// public member.
FIRFilter makeFilter (const std::vector<float>& taps)
{
    FIRFilter filter;
    filter.coefficients = taps;
    filter.setCoefficients();
    return filter;
}

// Runs every channel of `input` through the filter in blocks of the given
// lengths (repeated until the input is used up), in place or into a separate
// output.
Signal runInBlocks (FIRFilter& filter, const Signal& input, const std::vector<std::size_t>& blockLengths, bool inPlace)
{
    // The fill of -7 makes a sample that the filter fails to write stand out, where zeros could
    // pass for silence. The input needs at least one channel, and its channels must be equally
    // long, since the first one sets the length.
    Signal output (input.size(), std::vector<float> (input[0].size(), -7.0f));
    std::vector<const float*> in (input.size());
    std::vector<float*> out (input.size());
    std::size_t start = 0;
    // The list of lengths must not be empty, and a list of zeros alone would never end. With { 5,
    // 1, 17 } over 700 samples, thirty rounds cover 690; then come 5, 1 and a last block cut from
    // 17 to 4.
    for (std::size_t b = 0; start < input[0].size(); ++b)
    {
        const auto length = std::min (blockLengths[b % blockLengths.size()], input[0].size() - start);
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            in[c] = input[c].data() + start;
            out[c] = output[c].data() + start;
        }

        juce::dsp::AudioBlock<float> outBlock (out.data(), out.size(), length);
        if (inPlace)
        {
            // The input is const, so it is copied to the output and filtered there. The flag also
            // picks the entry point: processDown() runs in place, processUp() with separate
            // buffers.
            outBlock.copyFrom (juce::dsp::AudioBlock<const float> (in.data(), in.size(), length));
            filter.processDown (juce::dsp::ProcessContextReplacing<float> (outBlock));
        }
        else
        {
            const juce::dsp::AudioBlock<const float> inBlock (in.data(), in.size(), length);
            filter.processUp ({ inBlock, outBlock });
        }
        start += length;
    }
    return output;
}

// Taps with the reduction expected of them. The length of the response also sets how many samples
// are run.
struct ModeCase
{
    const char* what;
    std::vector<float> taps;
    Mode mode;
    std::size_t delay;
    std::vector<float> response; // to a unit impulse
};

const float nan = std::numeric_limits<float>::quiet_NaN();

// A tap counts from a magnitude of 1e-10 upwards. In the first case only 0.7 does, so the rest
// vanish from the response. In the last case 1e-10 and 0.5 both count, so the filter convolves and
// even -1e-12 must come through.
const ModeCase modeCases[] = {
    { "one significant tap first is a gain", { 0.7f, 9e-11f, 0.0f, -5e-11f }, Mode::gain, 0, { 0.7f, 0, 0, 0, 0 } },
    { "a gain of one", { 1.0f }, Mode::gain, 0, { 1, 0, 0 } },
    { "one significant tap later is a delayed gain",
      { 0.0f, 0.0f, 1e-11f, 0.0f, 0.0f, -0.3f, 1e-12f },
      Mode::delayedGain,
      5,
      { 0, 0, 0, 0, 0, -0.3f, 0, 0 } },
    { "a delayed gain of one", { 0.0f, 0.0f, 1.0f }, Mode::delayedGain, 2, { 0, 0, 1, 0 } },
    { "a tap of exactly 1e-10 is significant", { 0.0f, 1e-10f }, Mode::delayedGain, 1, { 0, 1e-10f, 0 } },
    { "taps all below 1e-10 are silence", { 9e-11f, -9e-11f, 0.0f }, Mode::zero, 0, { 0, 0, 0, 0 } },
    { "no taps are silence", {}, Mode::zero, 0, { 0, 0 } },
    { "a NaN is not significant", { nan, 0.0f, 0.25f }, Mode::delayedGain, 2, { 0, 0, 0.25f, 0 } },
    { "two significant taps convolve with every tiny tap",
      { 1e-10f, 0.0f, 1e-11f, -1e-12f, 0.5f },
      Mode::full,
      0,
      { 1e-10f, 0.0f, 1e-11f, -1e-12f, 0.5f, 0, 0, 0, 0 } },
};

class FIRFilterModes : public ::testing::TestWithParam<ModeCase>
{
};

// The filter reduces what it can: its mode, its delay and its impulse
// response, in which only the coefficients that count survive (all of them
// when it convolves).
TEST_P (FIRFilterModes, ImpulseResponse)
{
    const auto& c = GetParam();
    auto filter = makeFilter (c.taps);
    EXPECT_EQ (filter.getMode(), c.mode);
    EXPECT_EQ (filter.getDelay(), c.delay);
    // The count stays that of the taps given, even where one or none is used: the case with a
    // delay of 5 still reports seven.
    EXPECT_EQ (filter.getNumCoefficients(), c.taps.size());

    const auto input = impulse (2, c.response.size());
    for (const bool inPlace : { false, true })
    {
        // Each pass needs a fresh filter, or the history of the first would run into the second.
        // Blocks of 3 make the longer responses cross block borders, so the state between calls is
        // tested as well.
        auto again = makeFilter (c.taps);
        const auto output = runInBlocks (again, input, { 3 }, inPlace);
        EXPECT_THAT (output[0], ElementsAreArray (c.response)) << (inPlace ? "in place" : "separate");
        EXPECT_THAT (output[1], ElementsAreArray (c.response)) << (inPlace ? "in place" : "separate");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, FIRFilterModes, ::testing::ValuesIn (modeCases), tolvin::test::NameFromWhat {});

// Taps and a pattern of block lengths; the expected output is computed in the test, so none is
// stored.
struct StreamCase
{
    const char* what;
    std::vector<float> taps;
    std::vector<std::size_t> blockLengths;
    std::size_t numChannels;
};

// The lengths mix blocks shorter and longer than the filters, so that history has to be carried
// over several calls. With a delay of 9, for example, blocks of 4 and 1 both end before the first
// input sample comes out.
const StreamCase streamCases[] = {
    { "two taps sample by sample", { 0.5f, -0.25f }, { 1 }, 2 },
    { "three taps padded to four", { 0.3f, 0.2f, -0.1f }, { 5, 1, 17 }, 2 },
    { "four taps, no padding", { 0.1f, 0.2f, 0.3f, 0.4f }, { 64 }, 1 },
    { "thirteen taps over uneven blocks",
      { 1, -2, 3, -4, 5, -6, 7, -6, 5, -4, 3, -2, 1 },
      { 3, 29, 1, 128, 7, 300 },
      2 },
    { "twenty-nine taps over blocks shorter than the filter",
      { 0.01f,  0.02f,  0.03f,  0.04f,  0.05f, 0.06f,  0.07f,  0.08f,  0.09f,  0.1f,
        0.11f,  0.12f,  0.13f,  0.14f,  0.15f, -0.01f, -0.02f, -0.03f, -0.04f, -0.05f,
        -0.06f, -0.07f, -0.08f, -0.09f, -0.1f, -0.11f, -0.12f, -0.13f, 0.5f },
      { 2, 5, 11 },
      2 },
    { "a delayed gain over blocks shorter and longer than the delay",
      { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.75f },
      { 4, 1, 20, 9, 300 },
      2 },
    { "a delayed gain of one", { 0, 0, 0, 1 }, { 2, 130 }, 1 },
    { "a gain", { -1.5f }, { 7, 200 }, 2 },
};

class FIRFilterStream : public ::testing::TestWithParam<StreamCase>
{
};

// Whatever the blocks, in place or not, every channel's output is the direct
// convolution of its whole input so far with the taps.
TEST_P (FIRFilterStream, MatchesTheDirectConvolution)
{
    const auto& c = GetParam();
    const auto input = noise (c.numChannels, 700, 11);

    for (const bool inPlace : { false, true })
    {
        auto filter = makeFilter (c.taps);
        const auto output = runInBlocks (filter, input, c.blockLengths, inPlace);

        for (std::size_t ch = 0; ch < c.numChannels; ++ch)
        {
            for (std::size_t n = 0; n < input[ch].size(); ++n)
            {
                // Samples before the start count as zero, hence j <= n. With taps { 0.5, -0.25 },
                // sample 0 is 0.5 * x[0] and sample 1 is 0.5 * x[1] - 0.25 * x[0]. The sum is in
                // double to keep the reference's own rounding well below the tolerance.
                double expected = 0.0;
                for (std::size_t j = 0; j < c.taps.size() && j <= n; ++j)
                    expected += static_cast<double> (c.taps[j]) * input[ch][n - j];
                ASSERT_NEAR (output[ch][n], expected, 1e-5)
                    << (inPlace ? "in place" : "separate") << ", channel " << ch << ", sample " << n;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, FIRFilterStream, ::testing::ValuesIn (streamCases), tolvin::test::NameFromWhat {});

// New coefficients start from silence: nothing of what came before leaks out,
// whether the filter convolves or delays.
TEST (FIRFilter, NewCoefficientsForgetThePast)
{
    // The first set has three significant taps and convolves; the second has one at index 4 and is
    // a pure delay.
    const std::vector<float> tapSets[] = { { 0.5f, 0.25f, 0.125f }, { 0, 0, 0, 0, 1 } };
    for (const auto& taps : tapSets)
    {
        auto filter = makeFilter (taps);
        // Only the history this leaves in the filter matters, so the output is dropped.
        runInBlocks (filter, noise (2, 50, 3), { 50 }, false);

        // The same taps are set again on purpose: the history must be cleared even when the
        // coefficients do not change.
        filter.coefficients = taps;
        filter.setCoefficients();
        // With silence going in, anything but zero is old signal. Eight samples outlast both
        // histories, of 2 and 4 samples.
        const auto output = runInBlocks (filter, Signal (2, std::vector<float> (8, 0.0f)), { 8 }, false);
        EXPECT_THAT (output[0], ::testing::Each (0.0f));
        EXPECT_THAT (output[1], ::testing::Each (0.0f));
    }
}

// A filter that has never had coefficients is silent.
TEST (FIRFilter, StartsSilent)
{
    FIRFilter filter;
    // The default mode is full, unlike the zero mode that setting an empty list of taps gives, yet
    // the output must be silent all the same.
    EXPECT_EQ (filter.getMode(), Mode::full);
    const auto output = runInBlocks (filter, noise (2, 9, 5), { 4 }, false);
    EXPECT_THAT (output[0], ::testing::Each (0.0f));
    EXPECT_THAT (output[1], ::testing::Each (0.0f));
}
} // namespace
