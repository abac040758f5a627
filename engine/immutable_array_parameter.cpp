/*
 * Looks up the named child of the node tree, reads its array once and then listens to the child so
 * that a later write is reported instead of taken over.
 */
#include "engine/immutable_array_parameter.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
ImmutableArrayParameter::ImmutableArrayParameter (const juce::String& kindText, const DataTree& nodeTree,
                                                  const juce::String& arrayName)
    : kind (kindText)
{
    tree = nodeTree.getChildWithProperty (ids::objectName, arrayName);

    if (! tree.isValid())
    {
        luaError ("{} '{}' has no '{}' parameter", kind, getObjectPath (nodeTree), arrayName);
        return;
    }

    // Must exist before the listener is added, because propertyChanged dereferences it unchecked.
    messages.emplace (tree,
                      fmt::format ("{} '{}' array parameter '{}' may not change", kind,
                                   getObjectPath (tree.getParent()), tree.getProperty (ids::objectName).toString()));
    tree.addListener (this);
    array = var::ArrayMap::fromVar (tree.getProperty (ids::value));

    // The listener stays attached even without an array, so one set later is reported too and
    // getArray stays null.
    if (array == nullptr)
        luaError ("{} '{}' has no '{}' array", kind, getObjectPath (nodeTree), arrayName);
}

void ImmutableArrayParameter::propertyChanged (DataTree& changed, const juce::Identifier& property)
{
    if (changed == tree && property == ids::value)
        messages->arrayMayNotChange();
}
} // namespace tolvin
