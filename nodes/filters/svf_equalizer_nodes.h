#pragma once

#include "dsp/blocks/svf_peaking_equalizer.h"
#include "dsp/blocks/svf_shelving_filter.h"
#include "nodes/filters/svf_section_node.h"

#include <string_view>

namespace tolvin::SVF
{
/** A bell equaliser band: "audioIn", "frequency" (5 to 22000 Hz, default
    1000), "gain" (−80 to 80 dB at the centre, default 0), "Q" (0.01 to 40,
    default 1), "audioOut". */
class PeakingEqualizerBase : public SectionNode<dsp::SVF::PeakingEqualizer>
{
public:
    static constexpr std::string_view typeName = "SVF::PeakingEqualizer";

    explicit PeakingEqualizerBase (const DataTree& tree);

private:
    void applyParameters (bool atBlockEnd) noexcept override;

    ModParameter frequency;
    ModParameter gain;
    ModParameter q;
};

/** A shelf with a gain of its own on either side of the cutoff, their
    geometric mean at it: "audioIn", "frequency" (5 to 22000 Hz, default
    1000), "belowCutoffGain" and "aboveCutoffGain" (−80 to 80 dB, default 0),
    "Q" (0.01 to 40, default 1), "audioOut". */
class ShelvingFilterBase : public SectionNode<dsp::SVF::ShelvingFilter>
{
public:
    static constexpr std::string_view typeName = "SVF::ShelvingFilter";

    explicit ShelvingFilterBase (const DataTree& tree);

private:
    void applyParameters (bool atBlockEnd) noexcept override;

    ModParameter frequency;
    ModParameter belowCutoffGain;
    ModParameter aboveCutoffGain;
    ModParameter q;
};
} // namespace tolvin::SVF
