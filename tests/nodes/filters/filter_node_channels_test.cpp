#include "tests/nodes/filters/filter_node_rig.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::FilterNodeRig;

class FilterNodeChannels : public ::testing::TestWithParam<test::FilterCase>
{
};

// Each channel has a state of its own: a stereo node's channel c is what a
// mono node makes of the same samples, and a mono input gives a mono output.
TEST_P (FilterNodeChannels, StereoChannelsAreFilteredApartAsMonoNodesWould)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 44100.0;
    const auto stereoInput = test::noise (2, 1000, 5);

    FilterNodeRig stereo (c.typeName, ChannelLayout::stereo, sampleRate, c.settings);
    const auto stereoOutput = stereo.process (stereoInput, { 128, 7, 64, 1 });
    ASSERT_EQ (stereoOutput.size(), 2u);

    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        FilterNodeRig mono (c.typeName, ChannelLayout::mono, sampleRate, c.settings);
        const auto monoOutput = mono.process ({ stereoInput[channel] }, { 128, 7, 64, 1 });
        ASSERT_EQ (monoOutput.size(), 1u);
        EXPECT_EQ (monoOutput[0], stereoOutput[channel]) << "channel " << channel;
        EXPECT_NE (monoOutput[0], stereoInput[channel]) << "the settings leave the signal as it was";
    }
}

INSTANTIATE_TEST_SUITE_P (Types, FilterNodeChannels, ::testing::ValuesIn (test::audibleFilterCases),
                          test::NameFromWhat {});
} // namespace
