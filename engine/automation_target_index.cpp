/*
 * Resolves a dotted path one name at a time, starting at the stored audio tree. Each step asks
 * findChild, which indexes a parent on its first visit and keeps that level in the mutable map, so
 * even const lookups write shared state.
 */
#include "engine/automation_target_index.h"

#include "foundation/identifiers.h"

namespace tolvin
{
AutomationTargetIndex::AutomationTargetIndex (const DataTree& audioTree) : tree (audioTree) {}

DataTree AutomationTargetIndex::find (const juce::String& path) const
{
    return findBelow (tree, bytesOf (path));
}

DataTree AutomationTargetIndex::findBelow (const DataTree& parent, std::string_view path) const
{
    // Recursing, not reassigning a handle, spares moving its listener registrations at each step.
    if (! parent.isValid())
        return {};

    // For "a.b.c" the dot is at 1, so "a" is looked up here and "b.c" goes to the next call;
    // without a dot the whole rest is the last name.
    const auto dot = path.find ('.');
    auto child = findChild (parent, path.substr (0, dot));
    return dot == std::string_view::npos ? child : findBelow (child, path.substr (dot + 1));
}

DataTree AutomationTargetIndex::findChild (const DataTree& parent, std::string_view name) const
{
    // Keyed by the shared object rather than the handle, so different handles to one node use the
    // same level.
    auto level = levels.find (parent.getObject());
    if (level == levels.end())
        level = levels.emplace (parent.getObject(), indexLevel (parent)).first;

    if (level->second.searchInOrder)
        return parent.getChildWithTextProperty (ids::objectName, name);

    const auto found = level->second.byName.find (name);
    return found != level->second.byName.end() ? found->second : DataTree();
}

AutomationTargetIndex::Level AutomationTargetIndex::indexLevel (const DataTree& parent)
{
    Level level;
    for (int i = 0; i < parent.getNumChildren(); ++i)
    {
        const auto child = parent.getChild (i);
        const auto& name = child.getProperty (ids::objectName);
        // try_emplace keeps the earlier child when a name repeats; unnamed children are left out.
        if (name.isString())
            level.byName.try_emplace (name.toString(), child);
        else if (! name.isVoid())
            return Level { true, {} };
    }
    return level;
}
} // namespace tolvin
