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

void DataTreeMessageFactory::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    DataTreeMessage message;
    message.path = computePath (tree, root);

    if (const auto* value = tree.getProperties().getVarPointer (property))
        message.change = DataTreeMessage::SetProperty { property, *value };
    else
        message.change = DataTreeMessage::RemoveProperty { property };

    post (message);
}

void DataTreeMessageFactory::childAdded (DataTree& parent, DataTree& child)
{
    DataTreeMessage message;
    message.path = computePath (parent, root);
    message.change = DataTreeMessage::AddChild { child.isValid() ? child.createCopy() : DataTree(),
                                                 static_cast<std::int32_t> (parent.indexOf (child)) };
    post (message);
}

void DataTreeMessageFactory::childRemoved (DataTree& parent, DataTree& child, int index)
{
    DataTreeMessage message;
    message.path = computePath (parent, root);
    message.change = DataTreeMessage::RemoveChild { static_cast<std::int32_t> (index), child.getType() };
    post (message);
}
} // namespace tolvin
