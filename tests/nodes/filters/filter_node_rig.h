#pragma once

#include "nodes/filters/filters_node_types.h"
#include "tests/support/engine/node_rig.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvin::test
{
/** A node of the filter library's table in the shared node rig, fed on its main input. */
class FilterNodeRig : public NodeRig
{
public:
    FilterNodeRig (std::string_view typeName, ChannelLayout layout, double sampleRate,
                   const std::vector<Setting>& settings = {})
        : NodeRig (filtersNodeTypes, typeName, layout, sampleRate, settings)
    {
    }
};

/** A node type with settings that make it filter audibly, for tests over every type. */
struct FilterCase
{
    std::string what;
    const char* typeName;
    std::vector<Setting> settings;
};

inline const FilterCase audibleFilterCases[] {
    { "resonant low pass", "SVF::ResonantLowPassFilter", { { "frequency", 2000.0 }, { "Q", 3.0 } } },
    { "resonant high pass", "SVF::ResonantHighPassFilter", { { "frequency", 2000.0 }, { "Q", 3.0 } } },
    { "multi mode band pass", "SVF::MultiModeFilter", { { "frequency", 2000.0 }, { "mode", "bpf" } } },
    { "peaking equaliser", "SVF::PeakingEqualizer", { { "gain", 12.0 }, { "Q", 4.0 } } },
    { "shelving filter", "SVF::ShelvingFilter", { { "belowCutoffGain", -12.0 }, { "aboveCutoffGain", 6.0 } } },
    { "Butterworth filter", "ButterworthFilter", { { "numStages", 3 }, { "mode", "hpf" } } },
    { "DC blocker", "DCBlocker", { { "frequency", 100.0 } } },
};

/** |H| in dB at the frequency, from the impulse response of a mono node of
    that type and settings, 2^15 samples long; not a number when the
    response is not finite. */
inline double magnitudeDecibels (std::string_view typeName, const std::vector<Setting>& settings, double sampleRate,
                                 double frequency)
{
    constexpr std::size_t length = 1 << 15;
    FilterNodeRig rig (typeName, ChannelLayout::mono, sampleRate, settings);
    return magnitudeDecibels (rig.process (impulse (1, length))[0], sampleRate, frequency);
}
} // namespace tolvin::test
