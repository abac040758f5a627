#pragma once

#include "engine/channel_utility_nodes.h"
#include "engine/fixed_sample_rate_node.h"
#include "engine/node_type_table.h"
#include "engine/oversampler_node.h"

namespace tolvin
{
/** The engine's own node types, for the node factory. */
inline constexpr NodeType engineNodeTypes[] {
    makeNodeType<PassThru>(),        makeNodeType<DualMonoSplitter>(), makeNodeType<DualMonoMerger>(),
    makeNodeType<FixedSampleRate>(), makeNodeType<Oversampler>(),
};
} // namespace tolvin
