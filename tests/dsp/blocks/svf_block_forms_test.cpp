#include "tests/dsp/blocks/svf_sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin::dsp::SVF;
using ::testing::ElementsAreArray;
using tolvin::test::filterInBlocks;
using tolvin::test::Signal;
using tolvin::test::specAt;

/** Each section prepared at 48 kHz, settled on one setting and then moved to
    another, so that every ramp it has is under way. */
template <typename Section>
Section rampingSection();

template <>
MultiModeFilter rampingSection()
{
    MultiModeFilter filter;
    filter.prepare (specAt (48000.0));
    filter.setResponse (Response::bandPass);
    filter.setCutoffFrequency (300.0f, true);
    filter.setCutoffFrequency (4000.0f);
    filter.setResonance (0.8f);
    return filter;
}

template <>
ResonantLowPassFilter rampingSection()
{
    ResonantLowPassFilter filter;
    filter.prepare (specAt (48000.0));
    filter.setCutoffFrequency (300.0f);
    filter.setQ (3.0f);
    return filter;
}

template <>
ResonantHighPassFilter rampingSection()
{
    ResonantHighPassFilter filter;
    filter.prepare (specAt (48000.0));
    filter.setCutoffFrequency (8000.0f);
    filter.setQ (0.3f);
    return filter;
}

template <>
PeakingEqualizer rampingSection()
{
    PeakingEqualizer equalizer;
    equalizer.prepare (specAt (48000.0));
    equalizer.setCutoffFrequency (2500.0f);
    equalizer.setGainDecibels (9.0f);
    equalizer.setQ (2.0f);
    return equalizer;
}

template <>
ShelvingFilter rampingSection()
{
    ShelvingFilter filter;
    filter.prepare (specAt (48000.0));
    filter.setCutoffFrequency (600.0f);
    filter.setGainDecibels (-9.0f);
    filter.setAboveGainDecibels (4.0f);
    filter.setQ (1.2f);
    return filter;
}

template <typename Section>
class SvfBlockForms : public ::testing::Test
{
protected:
    const Signal stereo = tolvin::test::noise (2, 700, 11);
};

using Sections =
    ::testing::Types<MultiModeFilter, ResonantLowPassFilter, ResonantHighPassFilter, PeakingEqualizer, ShelvingFilter>;
TYPED_TEST_SUITE (SvfBlockForms, Sections);

// Ramps run across block borders: any split of the stream gives the same
// samples, and a stereo channel 0 is the mono output.
TYPED_TEST (SvfBlockForms, SplitsAndChannelCountsChangeNothing)
{
    auto whole = rampingSection<TypeParam>();
    const auto expected = filterInBlocks (whole, this->stereo, { 700 });

    auto split = rampingSection<TypeParam>();
    EXPECT_EQ (filterInBlocks (split, this->stereo, { 1, 7, 128 }), expected);

    auto mono = rampingSection<TypeParam>();
    EXPECT_THAT (filterInBlocks (mono, Signal { this->stereo[0] }, { 64 })[0], ElementsAreArray (expected[0]));
}

// A mono block between stereo ones filters channel 0 only: channel 1's states
// wait for the next stereo block.
TYPED_TEST (SvfBlockForms, MonoBlockLeavesChannelOneAlone)
{
    const auto head = [this] (std::size_t channels)
    {
        Signal signal;
        for (std::size_t c = 0; c < channels; ++c)
            signal.emplace_back (this->stereo[c].begin(), this->stereo[c].begin() + 128);
        return signal;
    };

    auto filter = rampingSection<TypeParam>();
    filterInBlocks (filter, head (2), { 128 });
    const auto afterStereo = filter.section.state;
    filterInBlocks (filter, head (1), { 128 });
    EXPECT_NE (filter.section.state[0], afterStereo[0]);
    EXPECT_EQ (filter.section.state[2], afterStereo[2]);
    EXPECT_EQ (filter.section.state[3], afterStereo[3]);
}

TYPED_TEST (SvfBlockForms, InPlaceEqualsSeparate)
{
    auto separate = rampingSection<TypeParam>();
    const auto expected = filterInBlocks (separate, this->stereo, { 128 });

    auto inPlace = rampingSection<TypeParam>();
    auto buffer = this->stereo;
    for (std::size_t start = 0; start < buffer[0].size(); start += 128)
    {
        const auto n = std::min<std::size_t> (128, buffer[0].size() - start);
        float* channels[] = { buffer[0].data() + start, buffer[1].data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, n);
        inPlace.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    EXPECT_EQ (buffer, expected);
}

// A block without samples changes nothing; a block without channels still
// moves the ramps on by its length, as the twin that filtered silence (which
// leaves its cleared states at 0) does.
TYPED_TEST (SvfBlockForms, EmptyBlocks)
{
    const auto tail = Signal { std::vector<float> (this->stereo[1].begin(), this->stereo[1].begin() + 300) };

    auto twin = rampingSection<TypeParam>();
    auto withEmpty = rampingSection<TypeParam>();
    float unused[2] = { 5.0f, 5.0f };
    float* channels[] = { unused, unused + 1 };
    juce::dsp::AudioBlock<float> noSamples (channels, 2, 0);
    withEmpty.process (juce::dsp::ProcessContextReplacing<float> (noSamples));
    EXPECT_EQ (filterInBlocks (withEmpty, tail, { 32 }), filterInBlocks (twin, tail, { 32 }));
    EXPECT_THAT (unused, ::testing::Each (5.0f));

    auto advancedTwin = rampingSection<TypeParam>();
    filterInBlocks (advancedTwin, Signal { std::vector<float> (100) }, { 100 });
    auto noChannels = rampingSection<TypeParam>();
    juce::dsp::AudioBlock<float> channelless (nullptr, 0, 100);
    noChannels.process (juce::dsp::ProcessContextReplacing<float> (channelless));
    EXPECT_EQ (filterInBlocks (noChannels, tail, { 32 }), filterInBlocks (advancedTwin, tail, { 32 }));
}

// A state that went non-finite is cleared at the end of its block: the next
// block of finite input gives finite output.
TYPED_TEST (SvfBlockForms, NonFiniteInputLeavesNothingBehind)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        auto section = rampingSection<TypeParam>();
        filterInBlocks (section, Signal (2, std::vector<float> (64, bad)), { 64 });
        for (const auto& channel : filterInBlocks (section, this->stereo, { 64 }))
            for (const auto x : channel)
                ASSERT_TRUE (std::isfinite (x)) << "after " << bad;
    }
}
} // namespace
