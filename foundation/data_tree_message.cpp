#include "foundation/data_tree_message.h"

#include "foundation/value_helpers.h"

#include <algorithm>
#include <optional>

namespace tolvin
{
bool DataTreePath::operator== (const DataTreePath& other) const noexcept
{
    if (length != other.length)
        return false;

    const auto stored = std::min (length, maxDepth);
    return std::equal (indices.begin(), indices.begin() + stored, other.indices.begin());
}

DataTreePath computePath (const DataTree& node, const DataTree& root)
{
    DataTreePath path;
    // Stepping by emplace rather than assignment: an assigned handle would look
    // for registrations to carry along at every level.
    std::optional<DataTree> current (node);

    while (*current != root)
    {
        auto parent = current->getParent();
        if (! parent.isValid())
            break;

        if (path.length < DataTreePath::maxDepth)
            path.indices[path.length] = static_cast<std::uint32_t> (parent.indexOf (*current));

        ++path.length;
        current.emplace (std::move (parent));
    }

    return path;
}

DataTree resolvePath (const DataTreePath& path, const DataTree& root)
{
    if (! path.isComplete())
        return {};

    std::optional<DataTree> node (root);
    for (auto level = path.length; level > 0 && node->isValid(); --level)
    {
        const auto index = path.indices[level - 1];
        if (index >= static_cast<std::uint32_t> (node->getNumChildren()))
            return {};

        node.emplace (node->getChild (static_cast<int> (index)));
    }

    return *node;
}

namespace
{
    bool sameChange (const DataTreeMessage::AddChild& a, const DataTreeMessage::AddChild& b)
    {
        if (a.index != b.index)
            return false;

        return a.child == b.child || (a.child.isValid() && b.child.isValid() && a.child.isEquivalentTo (b.child));
    }

    bool sameChange (const DataTreeMessage::RemoveChild& a, const DataTreeMessage::RemoveChild& b)
    {
        return a.index == b.index;
    }

    bool sameChange (const DataTreeMessage::SetProperty& a, const DataTreeMessage::SetProperty& b)
    {
        return a.name == b.name && valuesEqual (a.value, b.value);
    }

    bool sameChange (const DataTreeMessage::RemoveProperty& a, const DataTreeMessage::RemoveProperty& b)
    {
        return a.name == b.name;
    }
} // namespace

bool isEcho (const DataTreeMessage& change, const DataTreeMessage& lastApplied)
{
    if (! (change.path == lastApplied.path) || change.change.index() != lastApplied.change.index())
        return false;

    return std::visit (
        [&lastApplied] (const auto& kind)
        {
            using Kind = std::decay_t<decltype (kind)>;
            return sameChange (kind, std::get<Kind> (lastApplied.change));
        },
        change.change);
}
} // namespace tolvin
