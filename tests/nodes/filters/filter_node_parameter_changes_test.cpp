#include "tests/nodes/filters/filter_node_rig.h"
#include "tests/support/case_name.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::FilterNodeRig;
using test::Setting;
using test::Signal;

constexpr double sampleRate = 48000.0;
// The change comes before the third block of 128 samples.
constexpr std::size_t changeAt = 256;
constexpr std::size_t length = changeAt + 1000;

/** The samples of a mono signal from `from` on. */
std::vector<float> tail (const Signal& signal, std::size_t from = changeAt)
{
    return { signal[0].begin() + static_cast<std::ptrdiff_t> (from), signal[0].end() };
}

/** A mono node of that type and settings over `input`: changeAt samples in
    blocks of 128, then the changes, then the rest in blocks of the given lengths. */
Signal processWithChanges (const char* typeName, const std::vector<Setting>& settings,
                           const std::vector<Setting>& changes, const Signal& input,
                           std::initializer_list<std::size_t> blockLengthsAfter = { 128 })
{
    FilterNodeRig rig (typeName, ChannelLayout::mono, sampleRate, settings);
    auto output = rig.process ({ { input[0].begin(), input[0].begin() + changeAt } });
    for (const auto& [name, value] : changes)
        rig.set (name, value);
    const auto after = rig.process ({ tail (input) }, blockLengthsAfter);
    output[0].insert (output[0].end(), after[0].begin(), after[0].end());
    return output;
}

/** A change of one parameter of a state-variable node. */
struct RampCase
{
    std::string what;
    const char* typeName;
    std::vector<Setting> settings;
    Setting change;
};

const RampCase rampCases[] {
    { "resonant low pass frequency",
      "SVF::ResonantLowPassFilter",
      { { "frequency", 1000.0 } },
      { "frequency", 4000.0 } },
    { "resonant high pass Q", "SVF::ResonantHighPassFilter", { { "frequency", 1000.0 } }, { "Q", 10.0 } },
    { "multi mode resonance", "SVF::MultiModeFilter", { { "frequency", 2000.0 } }, { "resonance", 1.0 } },
    { "peaking gain", "SVF::PeakingEqualizer", {}, { "gain", 12.0 } },
    { "peaking frequency", "SVF::PeakingEqualizer", { { "gain", 12.0 } }, { "frequency", 3000.0 } },
    { "peaking Q", "SVF::PeakingEqualizer", { { "gain", 12.0 } }, { "Q", 8.0 } },
    { "shelf gain below", "SVF::ShelvingFilter", {}, { "belowCutoffGain", -12.0 } },
    { "shelf gain above", "SVF::ShelvingFilter", {}, { "aboveCutoffGain", 12.0 } },
    { "shelf Q", "SVF::ShelvingFilter", { { "aboveCutoffGain", 12.0 } }, { "Q", 8.0 } },
};

class StateVariableNodeChange : public ::testing::TestWithParam<RampCase>
{
};

/** The largest difference of two signals over samples [from, to). */
float largestDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (auto n = from; n < to; ++n)
        largest = std::max (largest, std::abs (a[n] - b[n]));
    return largest;
}

// The coefficients glide from where they were over 239 samples at 48 kHz:
// over the first samples after the change the output stays close to what
// the unchanged node gives, while once the glide is over it differs by far
// more; the glide runs on across block borders, so blocks of 1 and 7 samples
// give what blocks of 128 give.
TEST_P (StateVariableNodeChange, RampsAcrossBlocks)
{
    const auto& c = GetParam();
    const auto input = test::noise (1, length, 3);

    const auto unchanged = tail (processWithChanges (c.typeName, c.settings, {}, input));
    const auto changed = tail (processWithChanges (c.typeName, c.settings, { c.change }, input));
    const auto inSmallBlocks = tail (processWithChanges (c.typeName, c.settings, { c.change }, input, { 1, 7 }));

    EXPECT_EQ (inSmallBlocks, changed);

    constexpr std::size_t rampLength = 239, early = 8;
    const auto afterTheRamp = largestDifference (changed, unchanged, rampLength, changed.size());
    EXPECT_GT (afterTheRamp, 0.05f) << "the change does nothing";
    EXPECT_LT (largestDifference (changed, unchanged, 0, early), 0.1f * afterTheRamp) << "the change jumps";
}

INSTANTIATE_TEST_SUITE_P (Table, StateVariableNodeChange, ::testing::ValuesIn (rampCases), test::NameFromWhat {});

// The output "mode" takes turns over the same states: from the block that
// reads the new mode on, the output is the high pass of a node that was a
// high pass all along.
TEST (MultiModeFilterNode, ModeChangeKeepsTheStates)
{
    const auto input = test::noise (1, length, 4);
    const std::vector<Setting> settings { { "frequency", 2000.0 }, { "resonance", 0.7 } };
    auto highPassSettings = settings;
    highPassSettings.push_back ({ "mode", "hpf" });

    const auto switched = processWithChanges ("SVF::MultiModeFilter", settings, { { "mode", "hpf" } }, input);
    const auto lowPass = processWithChanges ("SVF::MultiModeFilter", settings, {}, input);
    const auto highPass = processWithChanges ("SVF::MultiModeFilter", highPassSettings, {}, input);

    EXPECT_TRUE (std::equal (lowPass[0].begin(), lowPass[0].begin() + changeAt, switched[0].begin()));
    EXPECT_EQ (tail (switched), tail (highPass));
}

/** Changes of the settings of a node that designs its filter again. */
struct RestartCase
{
    std::string what;
    const char* typeName;
    std::vector<Setting> settings;
    std::vector<Setting> changes;
};

const RestartCase restartCases[] {
    { "Butterworth frequency", "ButterworthFilter", { { "numStages", 2 } }, { { "frequency", 3000.0 } } },
    { "Butterworth stages", "ButterworthFilter", { { "numStages", 3 } }, { { "numStages", 2 } } },
    { "Butterworth mode", "ButterworthFilter", {}, { { "mode", "hpf" } } },
    { "Butterworth mode and stages", "ButterworthFilter", {}, { { "mode", "hpf" }, { "numStages", 10 } } },
    { "DC blocker frequency", "DCBlocker", {}, { { "frequency", 100.0 } } },
};

class DesignedNodeChange : public ::testing::TestWithParam<RestartCase>
{
};

// No ramp: the filter is designed again and starts from silence, so from the
// change on it gives what a new node with the new settings gives.
TEST_P (DesignedNodeChange, RestartsFromSilence)
{
    const auto& c = GetParam();
    const auto input = test::noise (1, length, 6);
    auto newSettings = c.settings;
    newSettings.insert (newSettings.end(), c.changes.begin(), c.changes.end());

    const auto changed = processWithChanges (c.typeName, c.settings, c.changes, input);
    FilterNodeRig fresh (c.typeName, ChannelLayout::mono, sampleRate, newSettings);
    EXPECT_EQ (tail (changed), fresh.process ({ tail (input) })[0]);
}

INSTANTIATE_TEST_SUITE_P (Table, DesignedNodeChange, ::testing::ValuesIn (restartCases), test::NameFromWhat {});

// The node has room for ten sections from the start.
TEST (ButterworthFilterNode, ChangingTheStagesWhileProcessingAllocatesNothing)
{
    FilterNodeRig rig ("ButterworthFilter", ChannelLayout::stereo, sampleRate);
    rig.process (test::noise (2, 128, 8));

    for (const int stages : { 10, 2, 7, 10 })
    {
        rig.set ("numStages", stages);
        const auto context = rig.graph.beginBlock (128);
        test::TestGraph::fill (*rig.source, 0.5f);
        const test::ScopedRealtimeCallCounter calls;
        rig.node->processWithPorts (context);
        EXPECT_EQ (calls.getCount(), 0u) << stages << " stages: " << calls.getFirstCall();
    }
}
} // namespace
