/*
 * Measures depth by recursion, stopping at the first chain that is too long: one child exceeds
 * depth 0, not 1.
 */
#include "foundation/tree_depth.h"

namespace tolvin
{
bool isTreeDeeperThan (const DataTree& tree, int depth)
{
    if (depth < 0)
        return true;

    if (! tree.isValid())
        return false;

    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (isTreeDeeperThan (tree.getChild (i), depth - 1))
            return true;

    return false;
}
} // namespace tolvin
