/*
 * Listens to one tree and turns each callback into a message with a path relative to root, handed
 * to post before the callback returns. Property changes reuse one spare message, while child
 * changes build a new one each time.
 */
#include "foundation/data_tree_message_factory.h"

namespace tolvin
{
DataTreeMessageFactory::~DataTreeMessageFactory() = default;

void DataTreeMessageFactory::listenTo (const DataTree& newRoot)
{
    // Removed first: assigning the handle would carry the registration along.
    root.removeListener (this);
    root = newRoot;
    root.addListener (this);
}

namespace
{
    /** Makes message describe the current state of tree's property. */
    void describePropertyChange (DataTreeMessage& message, const DataTree& tree, const DataTree& root,
                                 const juce::Identifier& property)
    {
        message.path = computePath (tree, root);
        // The callback only names the property, so its state is read back from the tree; a null
        // pointer means it is gone.
        const auto* value = tree.getProperties().getVarPointer (property);

        if (value == nullptr)
        {
            // Updating the fields in place lets assignName leave an equal identifier alone, which
            // replacing the whole change would not.
            if (auto* removed = std::get_if<DataTreeMessage::RemoveProperty> (&message.change))
                assignName (removed->name, property);
            else
                message.change = DataTreeMessage::RemoveProperty { property };
        }
        else if (auto* set = std::get_if<DataTreeMessage::SetProperty> (&message.change))
        {
            assignName (set->name, property);
            set->value = *value;
        }
        else
        {
            message.change = DataTreeMessage::SetProperty { property, *value };
        }
    }
} // namespace

void DataTreeMessageFactory::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    // A change announced while the spare is being posted (by a filter on the way) gets a message of its own.
    if (spareInUse)
    {
        DataTreeMessage message;
        describePropertyChange (message, tree, root, property);
        post (message);
        return;
    }

    spareInUse = true;
    describePropertyChange (spare, tree, root, property);
    post (spare);
    // Cleared only after post returns, since a nested change would otherwise overwrite the spare
    // while post still reads it.
    spareInUse = false;
}

void DataTreeMessageFactory::childAdded (DataTree& parent, DataTree& child)
{
    DataTreeMessage message;
    message.path = computePath (parent, root);
    // Copied so that later edits of the live child do not alter a message still waiting.
    message.change = DataTreeMessage::AddChild { child.isValid() ? child.createCopy() : DataTree(),
                                                 static_cast<std::int32_t> (parent.indexOf (child)) };
    post (message);
}

void DataTreeMessageFactory::childRemoved (DataTree& parent, DataTree& child, int index)
{
    DataTreeMessage message;
    message.path = computePath (parent, root);
    // The index comes from the callback, as a child that has left its parent cannot be looked up
    // there.
    message.change = DataTreeMessage::RemoveChild { static_cast<std::int32_t> (index), child.getType() };
    post (message);
}
} // namespace tolvin
