#pragma once

#include "engine/bypass_mixin.h"
#include "engine/node_type_table.h"
#include "nodes/dynamics/compressor_nodes.h"
#include "nodes/dynamics/dynamic_equalizer_nodes.h"

namespace tolvin
{
/** The dynamics node types, for the node factory. Add a line here for every
    node type this library gains. */
inline constexpr NodeType dynamicsNodeTypes[] {
    makeNodeType<BypassMixin<FeedforwardCompressorBase>>(),
    makeNodeType<BypassMixin<FeedbackCompressorBase>>(),
    makeNodeType<BypassMixin<DynamicPeakingEqualizerBase>>(),
    makeNodeType<BypassMixin<DynamicShelvingFilterBase>>(),
};
} // namespace tolvin
