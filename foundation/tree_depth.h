#pragma once

#include "foundation/data_tree.h"

namespace tolvin
{
/** True when the tree has a chain of descendants longer than depth: always for
    a negative depth, never for a null tree or a node without children. The
    walk goes no deeper than depth + 1 levels. */
bool isTreeDeeperThan (const DataTree& tree, int depth);
} // namespace tolvin
