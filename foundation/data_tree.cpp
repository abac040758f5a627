#include "foundation/data_tree.h"

#include <algorithm>

namespace tolvin
{
void DataTree::Listener::propertyChanged (DataTree&, const juce::Identifier&) {}
void DataTree::Listener::childAdded (DataTree&, DataTree&) {}
void DataTree::Listener::childRemoved (DataTree&, DataTree&, int) {}

//==============================================================================
DataTree::SharedObject::SharedObject (const juce::Identifier& t) : type (t) {}

DataTree::SharedObject::~SharedObject()
{
    // Children are detached silently, last first; they live on only if held elsewhere.
    while (! children.empty())
    {
        children.back()->parent = nullptr;
        children.pop_back();
    }
}

bool DataTree::SharedObject::isAncestorOrSelf (const SharedObject* node) const noexcept
{
    for (auto* n = this; n != nullptr; n = n->parent)
        if (n == node)
            return true;
    return false;
}

DataTree::SharedObject::Ptr DataTree::SharedObject::createDeepCopy() const
{
    Ptr copy (new SharedObject (type));
    copy->properties = properties;
    copy->children.reserve (children.size());

    for (const auto& child : children)
    {
        auto childCopy = child->createDeepCopy();
        childCopy->parent = copy.get();
        copy->children.push_back (std::move (childCopy));
    }

    return copy;
}

//==============================================================================
void DataTree::SharedObject::addRegistration (const ListenerEntry& entry)
{
    if (std::find (registrations.begin(), registrations.end(), entry) != registrations.end())
        return;

    registrations.push_back (entry);
    if (iterationBuffer.capacity() < registrations.size())
        iterationBuffer.reserve (registrations.capacity());
}

void DataTree::SharedObject::removeRegistrationsOwnedBy (const DataTree* owner)
{
    registrations.erase (std::remove_if (registrations.begin(), registrations.end(),
                                         [owner] (const ListenerEntry& e) { return e.owner == owner; }),
                         registrations.end());
}

void DataTree::SharedObject::moveRegistrations (const DataTree* from, SharedObject* newNode, const DataTree* to)
{
    std::vector<ListenerEntry> moved;

    for (const auto& entry : registrations)
        if (entry.owner == from)
            moved.push_back ({ entry.listener, to, entry.filter });

    removeRegistrationsOwnedBy (from);

    if (newNode != nullptr)
        for (const auto& entry : moved)
            newNode->addRegistration (entry);
}

bool DataTree::SharedObject::isStillRegistered (const ListenerEntry& entry, size_t position) const noexcept
{
    if (position < registrations.size() && registrations[position] == entry)
        return true;

    return std::find (registrations.begin(), registrations.end(), entry) != registrations.end();
}

template <typename Callback>
void DataTree::SharedObject::deliver (Callback&& call)
{
    const auto count = registrations.size();

    if (count == 0)
        return;

    if (count == 1)
    {
        const auto entry = registrations.front();
        call (entry);
        return;
    }

    // A callback may announce another change of this same node; the inner
    // announcement then takes its own snapshot so the outer one stays intact.
    std::vector<ListenerEntry> nestedSnapshot;
    auto* snapshot = &iterationBuffer;

    if (iterationBufferInUse)
    {
        nestedSnapshot = registrations;
        snapshot = &nestedSnapshot;
    }
    else
    {
        iterationBuffer.assign (registrations.begin(), registrations.end());
        iterationBufferInUse = true;
    }

    struct BufferRelease
    {
        bool& inUse;
        const bool owned;
        ~BufferRelease() { if (owned) inUse = false; }
    } const bufferRelease { iterationBufferInUse, snapshot == &iterationBuffer };

    for (size_t i = 0; i < count; ++i)
    {
        // Copied, since a callback that adds a listener may grow the buffer.
        const auto entry = (*snapshot)[i];

        if (i > 0 && ! isStillRegistered (entry, i))
            continue;

        call (entry);
    }
}

void DataTree::SharedObject::sendPropertyChangeMessage (const juce::Identifier& name, Listener* listenerToExclude)
{
    DataTree tree (this);

    for (Ptr node (this); node != nullptr; node = node->parent)
    {
        node->deliver ([&] (const ListenerEntry& entry)
        {
            if (entry.listener == listenerToExclude)
                return;

            if (! entry.filter.isNull() && (entry.filter != name || entry.owner->object.get() != this))
                return;

            entry.listener->propertyChanged (tree, name);
        });
    }
}

void DataTree::SharedObject::sendChildAddedMessage (const Ptr& child)
{
    DataTree parentTree (this), childTree (child.get());

    for (Ptr node (this); node != nullptr; node = node->parent)
        node->deliver ([&] (const ListenerEntry& entry)
        {
            if (entry.filter.isNull())
                entry.listener->childAdded (parentTree, childTree);
        });
}

void DataTree::SharedObject::sendChildRemovedMessage (const Ptr& child, int index)
{
    DataTree parentTree (this), childTree (child.get());

    for (Ptr node (this); node != nullptr; node = node->parent)
        node->deliver ([&] (const ListenerEntry& entry)
        {
            if (entry.filter.isNull())
                entry.listener->childRemoved (parentTree, childTree, index);
        });
}

//==============================================================================
bool DataTree::SharedObject::setPropertyDirect (const juce::Identifier& name, const juce::var& value,
                                                Listener* listenerToExclude)
{
    if (! properties.set (name, value))
        return false;

    sendPropertyChangeMessage (name, listenerToExclude);
    return true;
}

bool DataTree::SharedObject::removePropertyDirect (const juce::Identifier& name)
{
    if (! properties.remove (name))
        return false;

    sendPropertyChangeMessage (name, nullptr);
    return true;
}

void DataTree::SharedObject::setProperty (const juce::Identifier& name, const juce::var& value,
                                          juce::UndoManager* undoManager, Listener* listenerToExclude)
{
    if (undoManager == nullptr)
    {
        setPropertyDirect (name, value, listenerToExclude);
        return;
    }

    if (auto* existing = properties.getVarPointer (name))
    {
        if (*existing != value)
            undoManager->perform (
                new SetPropertyAction (*this, name, value, *existing, false, false, listenerToExclude));
    }
    else
    {
        undoManager->perform (new SetPropertyAction (*this, name, value, {}, true, false, listenerToExclude));
    }
}

void DataTree::SharedObject::removeProperty (const juce::Identifier& name, juce::UndoManager* undoManager)
{
    if (undoManager == nullptr)
    {
        removePropertyDirect (name);
        return;
    }

    if (auto* existing = properties.getVarPointer (name))
        undoManager->perform (new SetPropertyAction (*this, name, {}, *existing, false, true, nullptr));
}

void DataTree::SharedObject::addChild (Ptr child, int index, juce::UndoManager* undoManager)
{
    if (child == nullptr || child->parent == this || isAncestorOrSelf (child.get()))
        return;

    if (auto* oldParent = child->parent)
    {
        const auto it = std::find (oldParent->children.begin(), oldParent->children.end(), child);
        oldParent->removeChild (static_cast<int> (it - oldParent->children.begin()), undoManager);
    }

    const auto numChildren = static_cast<int> (children.size());
    if (index < 0 || index > numChildren)
        index = numChildren;

    if (undoManager != nullptr)
    {
        undoManager->perform (new AddOrRemoveChildAction (*this, index, child));
        return;
    }

    children.insert (children.begin() + index, child);
    child->parent = this;
    sendChildAddedMessage (child);
}

void DataTree::SharedObject::removeChild (int index, juce::UndoManager* undoManager)
{
    if (index < 0 || index >= static_cast<int> (children.size()))
        return;

    if (undoManager != nullptr)
    {
        undoManager->perform (new AddOrRemoveChildAction (*this, index, nullptr));
        return;
    }

    auto child = children[static_cast<size_t> (index)];
    children.erase (children.begin() + index);
    child->parent = nullptr;
    sendChildRemovedMessage (child, index);
}

//==============================================================================
DataTree::SharedObject::SetPropertyAction::SetPropertyAction (Ptr t, const juce::Identifier& n, const juce::var& nv,
                                                              const juce::var& ov, bool adding, bool deleting,
                                                              Listener* exclude)
    : target (std::move (t)), name (n), newValue (nv), oldValue (ov), isAddingNewProperty (adding),
      isDeletingProperty (deleting), listenerToExclude (exclude)
{
}

bool DataTree::SharedObject::SetPropertyAction::perform()
{
    if (isDeletingProperty)
        target->removePropertyDirect (name);
    else
        target->setPropertyDirect (name, newValue, listenerToExclude);

    return true;
}

bool DataTree::SharedObject::SetPropertyAction::undo()
{
    if (isAddingNewProperty)
        target->removePropertyDirect (name);
    else
        target->setPropertyDirect (name, oldValue, nullptr);

    return true;
}

int DataTree::SharedObject::SetPropertyAction::getSizeInUnits()
{
    return static_cast<int> (sizeof (*this));
}

juce::UndoableAction* DataTree::SharedObject::SetPropertyAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    if (isAddingNewProperty || isDeletingProperty)
        return nullptr;

    if (auto* next = dynamic_cast<SetPropertyAction*> (nextAction))
        if (next->target == target && next->name == name && ! next->isAddingNewProperty && ! next->isDeletingProperty)
            return new SetPropertyAction (target, name, next->newValue, oldValue, false, false, nullptr);

    return nullptr;
}

DataTree::SharedObject::AddOrRemoveChildAction::AddOrRemoveChildAction (Ptr t, int index, Ptr c)
    : target (std::move (t)), child (std::move (c)), childIndex (index), isDeleting (child == nullptr)
{
    // A deletion records the child it takes away, so that undo can put it back.
    if (isDeleting && index >= 0 && index < static_cast<int> (target->children.size()))
        child = target->children[static_cast<size_t> (index)];
}

bool DataTree::SharedObject::AddOrRemoveChildAction::perform()
{
    if (isDeleting)
        target->removeChild (childIndex, nullptr);
    else
        target->addChild (child, childIndex, nullptr);

    return true;
}

bool DataTree::SharedObject::AddOrRemoveChildAction::undo()
{
    if (isDeleting)
        target->addChild (child, childIndex, nullptr);
    else
        target->removeChild (childIndex, nullptr);

    return true;
}

int DataTree::SharedObject::AddOrRemoveChildAction::getSizeInUnits()
{
    return static_cast<int> (sizeof (*this));
}

//==============================================================================
DataTree::DataTree (SharedObject* node) noexcept : object (node) {}

DataTree::DataTree (const juce::Identifier& type) : object (new SharedObject (type)) {}

DataTree::DataTree (const juce::Identifier& type, std::initializer_list<juce::NamedValueSet::NamedValue> properties,
                    std::initializer_list<DataTree> children)
    : DataTree (type)
{
    for (const auto& property : properties)
        object->properties.set (property.name, property.value);

    for (const auto& child : children)
        addChild (child, -1, nullptr);
}

DataTree::DataTree (const DataTree& other) noexcept : object (other.object) {}

DataTree::DataTree (DataTree&& other) noexcept : object (std::move (other.object))
{
    if (object != nullptr)
        for (auto& entry : object->registrations)
            if (entry.owner == &other)
                entry.owner = this;
}

DataTree& DataTree::operator= (const DataTree& other)
{
    if (object == other.object)
        return *this;

    if (object != nullptr)
        object->moveRegistrations (this, other.object.get(), this);

    object = other.object;
    return *this;
}

DataTree::~DataTree()
{
    if (object != nullptr)
        object->removeRegistrationsOwnedBy (this);
}

DataTree DataTree::createCopy() const
{
    return object != nullptr ? DataTree (object->createDeepCopy().get()) : DataTree();
}

juce::Identifier DataTree::getType() const
{
    return object != nullptr ? object->type : juce::Identifier();
}

int DataTree::getNumProperties() const noexcept
{
    return object != nullptr ? object->properties.size() : 0;
}

juce::Identifier DataTree::getPropertyName (int index) const
{
    return object != nullptr ? object->properties.getName (index) : juce::Identifier();
}

const juce::var& DataTree::getProperty (const juce::Identifier& name) const
{
    static const juce::var missing;
    return object != nullptr ? object->properties[name] : missing;
}

juce::var DataTree::getProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    return object != nullptr ? object->properties.getWithDefault (name, defaultValue) : defaultValue;
}

bool DataTree::hasProperty (const juce::Identifier& name) const
{
    return object != nullptr && object->properties.contains (name);
}

const juce::NamedValueSet& DataTree::getProperties() const
{
    static const juce::NamedValueSet none;
    return object != nullptr ? object->properties : none;
}

int DataTree::getNumChildren() const noexcept
{
    return object != nullptr ? static_cast<int> (object->children.size()) : 0;
}

DataTree DataTree::getChild (int index) const
{
    if (object == nullptr || index < 0 || index >= static_cast<int> (object->children.size()))
        return {};

    return DataTree (object->children[static_cast<size_t> (index)].get());
}

int DataTree::indexOf (const DataTree& child) const noexcept
{
    if (object == nullptr || child.object == nullptr)
        return -1;

    const auto& kids = object->children;
    const auto it = std::find (kids.begin(), kids.end(), child.object);
    return it == kids.end() ? -1 : static_cast<int> (it - kids.begin());
}

DataTree DataTree::getParent() const
{
    return object != nullptr ? DataTree (object->parent) : DataTree();
}

DataTree DataTree::getChildWithProperty (const juce::Identifier& name, const juce::var& value) const
{
    if (object != nullptr)
        for (const auto& child : object->children)
            if (child->properties[name] == value)
                return DataTree (child.get());

    return {};
}

bool DataTree::isEquivalentTo (const DataTree& other) const
{
    if (object == other.object)
        return true;

    if (object == nullptr || other.object == nullptr)
        return false;

    if (object->type != other.object->type || object->properties.size() != other.object->properties.size()
        || object->children.size() != other.object->children.size() || object->properties != other.object->properties)
        return false;

    for (size_t i = 0; i < object->children.size(); ++i)
        if (! DataTree (object->children[i].get()).isEquivalentTo (DataTree (other.object->children[i].get())))
            return false;

    return true;
}

void DataTree::setProperty (const juce::Identifier& name, const juce::var& value, juce::UndoManager* undoManager,
                            Listener* listenerToExclude)
{
    if (object != nullptr)
        object->setProperty (name, value, undoManager, listenerToExclude);
}

void DataTree::removeProperty (const juce::Identifier& name, juce::UndoManager* undoManager)
{
    if (object != nullptr)
        object->removeProperty (name, undoManager);
}

void DataTree::copyPropertiesFrom (const DataTree& source)
{
    if (object == nullptr || object == source.object)
        return;

    // A copy, since listeners told of the changes below may edit the source.
    const auto sourceProperties = source.getProperties();

    for (auto i = object->properties.size(); --i >= 0;)
    {
        const auto name = object->properties.getName (i);
        if (! sourceProperties.contains (name))
            object->removePropertyDirect (name);
    }

    for (const auto& property : sourceProperties)
        object->setPropertyDirect (property.name, property.value, nullptr);
}

void DataTree::addChild (const DataTree& child, int index, juce::UndoManager* undoManager)
{
    if (object != nullptr)
        object->addChild (child.object, index, undoManager);
}

void DataTree::removeChild (int index, juce::UndoManager* undoManager)
{
    if (object != nullptr)
        object->removeChild (index, undoManager);
}

void DataTree::addListener (Listener* listener, const juce::Identifier& propertyFilter)
{
    if (object != nullptr && listener != nullptr)
        object->addRegistration ({ listener, this, propertyFilter });
}

void DataTree::removeListener (Listener* listener)
{
    if (object == nullptr)
        return;

    auto& entries = object->registrations;
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [listener] (const SharedObject::ListenerEntry& e) { return e.listener == listener; }),
                   entries.end());
}
} // namespace tolvin
