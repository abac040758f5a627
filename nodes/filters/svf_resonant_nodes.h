#pragma once

#include "dsp/blocks/svf_resonant_filter.h"
#include "nodes/filters/svf_section_node.h"

#include <string_view>

namespace tolvin::SVF
{
/** The resonant two-pole low-pass or high-pass state-variable filter node:
    "audioIn", "frequency" (5 to 22000 Hz, default 20000), "Q" (0.1 to 20,
    default 0.7), "audioOut". */
template <dsp::SVF::Response response>
class ResonantFilterBase : public SectionNode<dsp::SVF::ResonantFilter<response>>
{
public:
    static constexpr std::string_view typeName =
        response == dsp::SVF::Response::lowPass ? "SVF::ResonantLowPassFilter" : "SVF::ResonantHighPassFilter";

    explicit ResonantFilterBase (const DataTree& tree);

private:
    void applyParameters (bool atBlockEnd) noexcept override;

    ModParameter frequency;
    ModParameter q;
};

using ResonantLowPassFilterBase = ResonantFilterBase<dsp::SVF::Response::lowPass>;
using ResonantHighPassFilterBase = ResonantFilterBase<dsp::SVF::Response::highPass>;

extern template class ResonantFilterBase<dsp::SVF::Response::lowPass>;
extern template class ResonantFilterBase<dsp::SVF::Response::highPass>;

/** The state-variable filter node whose output "mode" chooses: "lpf" (the
    default), "bpf" or "hpf", read at every block, the states kept.
    "audioIn", "frequency" (5 to 22000 Hz, default 20000), "resonance" (0 to
    1, default 0: k = 2 at 0, √2 at 0.5, the smallest damping at 1),
    "audioOut". */
class MultiModeFilterBase : public SectionNode<dsp::SVF::MultiModeFilter>
{
public:
    static constexpr std::string_view typeName = "SVF::MultiModeFilter";

    explicit MultiModeFilterBase (const DataTree& tree);

private:
    void applyParameters (bool atBlockEnd) noexcept override;

    ModParameter frequency;
    ModParameter resonance;
    /** Not a port: a setting of the node's tree. */
    ChoiceParameterOptionalCallback<0> mode;
};
} // namespace tolvin::SVF
