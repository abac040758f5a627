/*
 * Listens to a tree node and logs a warning when a notification concerns its direct child of a
 * given name. The three callbacks filter by parent and child, then share warn, which fills in the
 * path and the name.
 */
#include "foundation/warn_if_child_changed.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    bool isNamed (const DataTree& tree, const juce::Identifier& name)
    {
        return tree.getProperty (ids::objectName).toString() == name.toString();
    }
} // namespace

WarnIfChildChanged::WarnIfChildChanged (const DataTree& watchedTree, const juce::Identifier& name)
    : watched (watchedTree), childName (name)
{
    // Registered on the member, not on the constructor's argument, so that the destructor
    // unregisters from the same object.
    watched.addListener (this);
}

WarnIfChildChanged::~WarnIfChildChanged()
{
    watched.removeListener (this);
}

void WarnIfChildChanged::propertyChanged (DataTree& tree, const juce::Identifier&)
{
    // The parent test leaves out changes to the watched node itself and to deeper descendants.
    if (tree.getParent() == watched && isNamed (tree, childName))
        warn ("{}.{} cannot be modified, ignoring.");
}

void WarnIfChildChanged::childAdded (DataTree& parent, DataTree& child)
{
    if (parent == watched && child.getType() == childName)
        warn ("{}.{} cannot be added, ignoring.");
}

void WarnIfChildChanged::childRemoved (DataTree& parent, DataTree& child, int)
{
    if (parent == watched && isNamed (child, childName))
        warn ("{}.{} cannot be removed, ignoring.");
}

void WarnIfChildChanged::warn (LogFormat<juce::String, juce::String> format) const
{
    // The path is worked out for each warning, so it follows a node that was moved or renamed.
    luaWarning (format, getObjectPath (watched), childName.toString());
}
} // namespace tolvin
