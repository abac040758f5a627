/*
 * Turns a node's position into child indices and back, and copies and compares the change records
 * that carry edits between two trees. computePath climbs from a node and stores the nearest index
 * first; resolvePath reads the indices from the far end, so a path finds its counterpart only
 * while both trees have the same shape along it. assignMessage and isEcho each compare the kinds
 * of change first and then dispatch to one overload per kind, so a new kind needs both an
 * assignFields and a sameChange.
 */
#include "foundation/data_tree_message.h"

#include "foundation/value_helpers.h"

#include <algorithm>

namespace tolvin
{
bool DataTreePath::operator== (const DataTreePath& other) const noexcept
{
    if (length != other.length)
        return false;

    // The length may exceed the array: at 40 levels only 32 indices exist, so the comparison stops
    // there.
    const auto stored = std::min (length, maxDepth);
    return std::equal (indices.begin(), indices.begin() + stored, other.indices.begin());
}

DataTreePath computePath (const DataTree& node, const DataTree& root)
{
    DataTreePath path;
    const DataTree::Cursor top (root);

    for (DataTree::Cursor current (node); current != top;)
    {
        const auto parent = current.getParent();
        if (! parent.isValid())
            break;

        // For child 2 of the root's child 5 the loop stores 2, then 5, and ends with length 2.
        // Past maxDepth only the length grows, which is how isComplete can tell.
        if (path.length < DataTreePath::maxDepth)
            path.indices[path.length] = static_cast<std::uint32_t> (current.getIndexInParent());

        ++path.length;
        current = parent;
    }

    return path;
}

DataTree resolvePath (const DataTreePath& path, const DataTree& root)
{
    if (! path.isComplete())
        return {};

    DataTree::Cursor node (root);
    // Backwards, because the last stored index belongs to the level just below root: 2, 5 goes to
    // child 5 first, then to its child 2.
    for (auto level = path.length; level > 0 && node.isValid(); --level)
    {
        const auto index = path.indices[level - 1];
        // An index of -1 stored as unsigned becomes 4294967295, so this one comparison also
        // rejects a node that was missing from its parent.
        if (index >= static_cast<std::uint32_t> (node.getNumChildren()))
            return {};

        node = node.getChild (static_cast<int> (index));
    }

    return node.getTree();
}

void assignName (juce::Identifier& target, const juce::Identifier& source)
{
    if (target != source)
        target = source;
}

namespace
{
    void assignFields (DataTreeMessage::AddChild& target, const DataTreeMessage::AddChild& source)
    {
        target = source;
    }

    void assignFields (DataTreeMessage::RemoveChild& target, const DataTreeMessage::RemoveChild& source)
    {
        target.index = source.index;
        assignName (target.type, source.type);
    }

    void assignFields (DataTreeMessage::SetProperty& target, const DataTreeMessage::SetProperty& source)
    {
        assignName (target.name, source.name);
        target.value = source.value;
    }

    void assignFields (DataTreeMessage::RemoveProperty& target, const DataTreeMessage::RemoveProperty& source)
    {
        assignName (target.name, source.name);
    }
} // namespace

void assignMessage (DataTreeMessage& target, const DataTreeMessage& source)
{
    // Only the stored levels count, and the other levels would cost the reader cache lines of the slot.
    const auto& from = source.path;
    target.path.length = from.length;
    std::copy_n (from.indices.begin(), std::min (from.length, DataTreePath::maxDepth), target.path.indices.begin());

    // std::get in the visitor below would throw on a different kind, so such a change is replaced
    // whole here.
    if (target.change.index() != source.change.index())
    {
        target.change = source.change;
        return;
    }

    std::visit (
        [&target] (const auto& kind)
        {
            using Kind = std::decay_t<decltype (kind)>;
            assignFields (std::get<Kind> (target.change), kind);
        },
        source.change);
}

namespace
{
    bool sameChange (const DataTreeMessage::AddChild& a, const DataTreeMessage::AddChild& b)
    {
        if (a.index != b.index)
            return false;

        // An echoed child is a fresh copy made by childAdded, so content decides when the two are
        // not the same tree.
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
