#include "tests/nodes/filters/filter_node_rig.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::FilterNodeRig;

class FilterNodeBypass : public ::testing::TestWithParam<test::FilterCase>
{
};

// A bypassed block is the input exactly; the first block after it starts
// from silence at the current settings, as a new node would.
TEST_P (FilterNodeBypass, PassesTheInputAndRestartsFromSilence)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 48000.0;
    const auto warmUp = test::noise (2, 256, 9);
    const auto bypassed = test::noise (2, 128, 10);
    const auto after = test::noise (2, 1000, 11);

    FilterNodeRig rig (c.typeName, ChannelLayout::stereo, sampleRate, c.settings);
    rig.process (warmUp);
    rig.set ("bypass", 1.0);
    EXPECT_EQ (rig.process (bypassed), bypassed);
    rig.set ("bypass", 0.0);

    FilterNodeRig fresh (c.typeName, ChannelLayout::stereo, sampleRate, c.settings);
    EXPECT_EQ (rig.process (after), fresh.process (after));
}

INSTANTIATE_TEST_SUITE_P (Types, FilterNodeBypass, ::testing::ValuesIn (test::audibleFilterCases),
                          test::NameFromWhat {});
} // namespace
