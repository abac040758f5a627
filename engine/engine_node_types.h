#pragma once

#include "engine/channel_utility_nodes.h"
#include "engine/node_type_table.h"

namespace tolvin
{
/** The engine's own node types, for the node factory. */
inline constexpr NodeType engineNodeTypes[] {
    makeNodeType<PassThru>(),
    makeNodeType<DualMonoSplitter>(),
    makeNodeType<DualMonoMerger>(),
};
} // namespace tolvin
