/*
 * Answers property changes, added children and removed children in the watched tree with one and
 * the same Lua warning. Nothing is undone here; the edit stays in the tree.
 */
#include "engine/automation_tree_watcher.h"

#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    void warnOfEdit()
    {
        luaWarning ("You may not change anything in 'app.automation' after script initialisation.\n"
                    "These changes will be ignored.");
    }
} // namespace

AutomationTreeWatcher::AutomationTreeWatcher (const DataTree& automationTree) : watched (automationTree)
{
    // Registration stores this object's address, so it must stay in place.
    if (watched.isValid())
        watched.addListener (this);
}

void AutomationTreeWatcher::propertyChanged (DataTree&, const juce::Identifier&)
{
    warnOfEdit();
}

void AutomationTreeWatcher::childAdded (DataTree&, DataTree&)
{
    warnOfEdit();
}

void AutomationTreeWatcher::childRemoved (DataTree&, DataTree&, int)
{
    warnOfEdit();
}
} // namespace tolvin
