#pragma once

#include "engine/bypass_mixin.h"
#include "engine/node_type_table.h"
#include "nodes/filters/butterworth_and_dc_blocker_nodes.h"
#include "nodes/filters/svf_equalizer_nodes.h"
#include "nodes/filters/svf_resonant_nodes.h"

namespace tolvin
{
/** The filter node types, for the node factory. Add a line here for every
    node type this library gains. */
inline constexpr NodeType filtersNodeTypes[] {
    makeNodeType<BypassMixin<SVF::ResonantLowPassFilterBase>>(),
    makeNodeType<BypassMixin<SVF::ResonantHighPassFilterBase>>(),
    makeNodeType<BypassMixin<SVF::MultiModeFilterBase>>(),
    makeNodeType<BypassMixin<SVF::PeakingEqualizerBase>>(),
    makeNodeType<BypassMixin<SVF::ShelvingFilterBase>>(),
    makeNodeType<BypassMixin<ButterworthFilterBase>>(),
    makeNodeType<BypassMixin<DCBlockerBase>>(),
};
} // namespace tolvin
