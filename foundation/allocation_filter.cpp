/*
 * Compares an incoming change with the main tree and hands back the same message, whatever it
 * logs.
 */
#include "foundation/allocation_filter.h"

#include "foundation/logging.h"

namespace tolvin
{
std::optional<DataTreeMessage> AllocationFilter::filter (const DataTreeMessage& message, const DataTree& mainTree)
{
    // Returns before any path is resolved, so suppression skips the tree lookups too.
    if (suppressed)
        return message;

    if (const auto* added = std::get_if<DataTreeMessage::AddChild> (&message.change))
    {
        const auto parent = resolvePath (message.path, mainTree);
        luaWarning ("Non-realtime safe operation! Added a tree of type '{}' to parent of type '{}'",
                    added->child.getType().toString().toStdString(), parent.getType().toString().toStdString());
    }
    else if (const auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change))
    {
        const auto node = resolvePath (message.path, mainTree);
        // A new value for a property the node already has stays silent. This test needs the tree
        // as it was before the message is applied.
        if (! node.hasProperty (set->name))
            luaWarning ("Non-realtime safe operation! Added a property with id '{}' to tree of type '{}'",
                        set->name.toString().toStdString(), node.getType().toString().toStdString());
    }

    return message;
}
} // namespace tolvin
