#include "engine/automation_target_index.h"

#include "foundation/identifiers.h"

namespace tolvin
{
AutomationTargetIndex::AutomationTargetIndex (const DataTree& audioTree) : tree (audioTree) {}

DataTree AutomationTargetIndex::find (const juce::String& path) const
{
    auto current = tree;
    auto rest = bytesOf (path);
    while (current.isValid())
    {
        const auto dot = rest.find ('.');
        auto child = findChild (current, rest.substr (0, dot));
        if (dot == std::string_view::npos)
            return child;
        current = std::move (child);
        rest.remove_prefix (dot + 1);
    }
    return {};
}

DataTree AutomationTargetIndex::findChild (const DataTree& parent, std::string_view name) const
{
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
        if (name.isString())
            level.byName.try_emplace (name.toString(), child);
        else if (! name.isVoid())
            return Level { true, {} };
    }
    return level;
}
} // namespace tolvin
