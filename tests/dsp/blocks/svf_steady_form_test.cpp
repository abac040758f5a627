/*
 * Compares the block form of the peaking and shelving sections with their per-sample form, which
 * serves as the reference. In a steady setting the block form works in steps of two samples, so a
 * block can end with one sample waiting for its partner. The first suite compares long outputs in
 * steady settings; the second leaves a sample waiting and checks that the next operation picks it
 * up. Both start from two sections set alike and bound the relative difference, since the forms
 * round differently.
 */
#include "tests/dsp/blocks/svf_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace
{
using namespace tolvin::dsp::SVF;
using tolvin::test::filterInBlocks;
using tolvin::test::Signal;
using tolvin::test::specAt;

/** A steady setting: the block form takes its shorter two-sample step, the
    per-sample form the recurrence itself. */
struct SteadyCase
{
    // Used as the test name unchanged, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    std::string name;
    double sampleRate;
    float frequency;
    /** Peaking: the centre gain; shelving: the gain above (below is its negative). */
    float decibels;
    float q;
};

/** The largest difference of the two signals over the largest magnitude of
    the reference. */
float relativeDifference (const Signal& fast, const Signal& reference)
{
    float largest = 0.0f, peak = 0.0f;
    for (std::size_t c = 0; c < reference.size(); ++c)
        for (std::size_t n = 0; n < reference[c].size(); ++n)
        {
            largest = std::max (largest, std::abs (fast[c][n] - reference[c][n]));
            peak = std::max (peak, std::abs (reference[c][n]));
        }
    // One peak is shared by all channels, so a quiet channel is judged on the scale of the
    // loudest. The reference must not be silent, as the division would then be by zero.
    return largest / peak;
}

class SvfSteadyForm : public ::testing::TestWithParam<SteadyCase>
{
protected:
    // Runs the same noise through one section in blocks and through the other by tick. The two
    // must be separate sections with equal settings and states, because each run changes the
    // states.
    template <typename Section, typename Tick>
    float difference (Section& blockwise, Section& samplewise, Tick&& tick) const
    {
        // The last length repeats, so one block of 128 is followed by 256 blocks of 37, which
        // makes exactly 9600 samples. The odd length makes steps of two straddle the block
        // borders.
        const auto fast = filterInBlocks (blockwise, input, { 128, 37 });
        Signal reference (2, std::vector<float> (input[0].size()));
        for (std::size_t n = 0; n < input[0].size(); ++n)
            std::tie (reference[0][n], reference[1][n]) = tick (samplewise, std::pair { input[0][n], input[1][n] });
        return relativeDifference (fast, reference);
    }

    const Signal input = tolvin::test::noise (2, 9600, 5);
};

// Rounding differs between the two forms; over noise and at the cutoffs where
// the states lie closest to their own precision, the difference stays tiny.
TEST_P (SvfSteadyForm, PeakingMatchesTheRecurrence)
{
    const auto& c = GetParam();
    // Called twice below, so that both sections start from the same states. Each setting is
    // forced, because a running ramp would keep the block form out of its steady step.
    const auto make = [&]
    {
        PeakingEqualizer equalizer;
        equalizer.prepare (specAt (c.sampleRate));
        equalizer.setCutoffFrequency (c.frequency, true);
        equalizer.setQ (c.q, true);
        equalizer.setGainDecibels (c.decibels, true);
        return equalizer;
    };
    auto blockwise = make(), samplewise = make();
    // The tick takes a linear factor, so the decibels given to the block form are converted here:
    // 18 dB becomes about 7.94.
    const auto gain = std::pow (10.0f, c.decibels / 20.0f);
    EXPECT_LT (difference (blockwise, samplewise,
                           [gain] (PeakingEqualizer& e, std::pair<float, float> x)
                           { return e.processStereoSampleWithGain (x, gain); }),
               1.0e-5f);
}

TEST_P (SvfSteadyForm, ShelvingMatchesTheRecurrence)
{
    const auto& c = GetParam();
    const auto make = [&]
    {
        ShelvingFilter filter;
        filter.prepare (specAt (c.sampleRate));
        filter.setCutoffFrequency (c.frequency, true);
        filter.setQ (c.q, true);
        // Opposite gains put twice the row's decibels between the two sides: a row of 18 dB runs
        // from -18 dB below to +18 dB above.
        filter.setGainDecibels (-c.decibels, true);
        filter.setAboveGainDecibels (c.decibels, true);
        return filter;
    };
    auto blockwise = make(), samplewise = make();
    const auto below = std::pow (10.0f, -c.decibels / 20.0f), above = std::pow (10.0f, c.decibels / 20.0f);
    EXPECT_LT (difference (blockwise, samplewise,
                           [below, above] (ShelvingFilter& f, std::pair<float, float> x)
                           { return f.processStereoSampleWithGains (x, below, above); }),
               1.0e-5f);
}

// The 20 Hz rows make g very small, and 96 kHz halves it again. The 40 kHz row needs the 96 kHz
// rate, as at 48 kHz the cutoff would be clamped to 24 kHz.
INSTANTIATE_TEST_SUITE_P (Table, SvfSteadyForm,
                          ::testing::Values (SteadyCase { "low_48k_boost", 48000.0, 20.0f, 18.0f, 2.0f },
                                             SteadyCase { "low_96k_boost", 96000.0, 20.0f, 18.0f, 2.0f },
                                             SteadyCase { "low_96k_cut_narrow", 96000.0, 20.0f, -18.0f, 8.0f },
                                             SteadyCase { "mid_48k_wide", 48000.0, 1000.0f, 6.0f, 0.3f },
                                             SteadyCase { "high_48k_boost", 48000.0, 16000.0f, 12.0f, 1.0f },
                                             SteadyCase { "high_96k_cut", 96000.0, 40000.0f, -12.0f, 0.7f }),
                          [] (const auto& info) { return info.param.name; });

/** A steady 12 dB bell at 1 kHz, 48 kHz. */
PeakingEqualizer steadyBell()
{
    PeakingEqualizer equalizer;
    equalizer.prepare (specAt (48000.0));
    equalizer.setCutoffFrequency (1000.0f, true);
    equalizer.setQ (2.0f, true);
    equalizer.setGainDecibels (12.0f, true);
    return equalizer;
}

/** The stereo input through steadyBell's per-sample form. */
Signal bellPerSample (PeakingEqualizer& equalizer, const Signal& input)
{
    // Has to match the 12 dB set in steadyBell, a factor of about 3.98; otherwise the two sections
    // would differ by their gain and not by the waiting sample.
    const auto gain = std::pow (10.0f, 12.0f / 20.0f);
    Signal output (2, std::vector<float> (input[0].size()));
    for (std::size_t n = 0; n < input[0].size(); ++n)
        std::tie (output[0][n], output[1][n]) =
            equalizer.processStereoSampleWithGain (std::pair { input[0][n], input[1][n] }, gain);
    return output;
}

/** What comes after a block that ends on the first sample of a steady step:
    done alike to the section that ran that block and to one that ran the
    per-sample form; returns the output it gives for the input. */
struct FollowUp
{
    std::string name;
    // Gets the section by reference and may change its settings before it filters. The signal it
    // returns is what the test compares.
    std::function<Signal (PeakingEqualizer&, const Signal&)> next;
};

class SvfWaitingSample : public ::testing::TestWithParam<FollowUp>
{
protected:
    // Odd, so that the block leaves its last sample waiting.
    const Signal head = tolvin::test::noise (2, 301, 7);
    const Signal tail = tolvin::test::noise (2, 600, 8);
};

// Whatever follows takes the waiting sample in first: a sample lost or taken
// twice would put the two sections a sample apart, far beyond rounding.
TEST_P (SvfWaitingSample, IsTakenInByWhatFollows)
{
    auto blockwise = steadyBell(), samplewise = steadyBell();
    // One block of 301 samples is 150 steps of two with one sample left over. The outputs of both
    // runs are dropped, as only the states they leave behind matter.
    filterInBlocks (blockwise, head, { head[0].size() });
    bellPerSample (samplewise, head);
    // Makes sure that a sample really is waiting; without one, the comparison below would pass and
    // prove nothing.
    ASSERT_NE (blockwise.section.waiting.numChannels, 0u);

    const auto& next = GetParam().next;
    // The same follow-up runs on both sections. They differ only in that one still has the last
    // sample of head to take in, while the other has already processed it.
    EXPECT_LT (relativeDifference (next (blockwise, tail), next (samplewise, tail)), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Table, SvfWaitingSample,
                          ::testing::Values (FollowUp { "steady_blocks",
                                                        [] (PeakingEqualizer& e, const Signal& x) {
                                                            // The waiting sample pairs with the first of the
                                                            // tail, so the steps fall one sample off those of
                                                            // the other section throughout.
                                                            return filterInBlocks (e, x, { 64, 37 });
                                                        } },
                                             FollowUp { "ramp",
                                                        [] (PeakingEqualizer& e, const Signal& x)
                                                        {
                                                            // Not forced, so g starts to move with the next
                                                            // block. The waiting sample came before the change
                                                            // and has to be filtered with the old g.
                                                            e.setCutoffFrequency (3000.0f);
                                                            return filterInBlocks (e, x, { 64 });
                                                        } },
                                             FollowUp { "jump",
                                                        [] (PeakingEqualizer& e, const Signal& x)
                                                        {
                                                            // Here g changes at once, so the waiting sample has
                                                            // to be taken in with the old value before that is
                                                            // gone.
                                                            e.setCutoffFrequency (3000.0f, true);
                                                            return filterInBlocks (e, x, { 64 });
                                                        } },
                                             FollowUp { "mono_block",
                                                        [] (PeakingEqualizer& e, const Signal& x)
                                                        {
                                                            // A mono run comes between, though the waiting
                                                            // sample has two channels. Its output is dropped; a
                                                            // sample lost in the second channel would show in
                                                            // the stereo run that follows.
                                                            filterInBlocks (e, Signal { x[0] }, { 33 });
                                                            return filterInBlocks (e, x, { 64 });
                                                        } },
                                             FollowUp { "block_without_channels",
                                                        [] (PeakingEqualizer& e, const Signal& x)
                                                        {
                                                            // Fifty samples long but with no channels, hence the
                                                            // null pointer. Such a block brings no partner for
                                                            // the waiting sample and must neither drop it nor
                                                            // take it in twice.
                                                            juce::dsp::AudioBlock<float> channelless (nullptr, 0, 50);
                                                            e.process (juce::dsp::ProcessContextReplacing<float> (
                                                                channelless));
                                                            return filterInBlocks (e, x, { 64 });
                                                        } },
                                             FollowUp { "per_sample", [] (PeakingEqualizer& e, const Signal& x)
                                                        { return bellPerSample (e, x); } }),
                          [] (const auto& info) { return info.param.name; });
} // namespace
