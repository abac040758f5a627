#pragma once

#include "engine/node_type_table.h"
#include "nodes/events/arithmetic_nodes.h"

namespace tolvin
{
/** The node types of events, modulation and voices, for the node factory.
    Add a line here for every node type this library gains. */
inline constexpr NodeType eventsNodeTypes[] {
    makeNodeType<Offset>(),
};
} // namespace tolvin
