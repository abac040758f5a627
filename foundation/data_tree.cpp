/*
 * Implements a tree of reference-counted nodes that reports changes to listeners on the changed
 * node and on its ancestors. A handle forwards an edit to its node; given an undo manager, the
 * node wraps the edit in an action whose perform() calls the same node code without one, so both
 * routes end in one direct change followed by one announcement. Listeners may edit the tree,
 * change registrations or drop handles while they are being called. The list of Delivery records
 * on each node supports this: removals leave a snapshot for announcements still reading, and
 * deletion of the node waits for the outermost one.
 */
#include "foundation/data_tree.h"

#include <algorithm>
#include <optional>

namespace tolvin
{
// The defaults do nothing, so a listener overrides only the announcements it needs.
void DataTree::Listener::propertyChanged (DataTree&, const juce::Identifier&) {}
void DataTree::Listener::childAdded (DataTree&, DataTree&) {}
void DataTree::Listener::childRemoved (DataTree&, DataTree&, int) {}

//==============================================================================
// Nodes are made by the thousand; beyond 120 bytes the allocator serves them from a slower size class.
static_assert (sizeof (DataTree::SharedObject) <= 120);

DataTree::SharedObject::SharedObject (const juce::Identifier& t) : type (t) {}

DataTree::SharedObject::~SharedObject()
{
    // Children are detached silently, last first; they live on only if held elsewhere.
    while (! children.empty())
    {
        // Cleared before the pop, which may delete the child. A child held elsewhere becomes a
        // root instead of keeping a pointer to this dying node.
        children.back()->parent = nullptr;
        children.pop_back();
    }
}

// True when the given node is this node or lies on the path from it to the root, not the other way
// round. addChild uses it to refuse a child that would close a cycle. A null argument gives false.
bool DataTree::SharedObject::isAncestorOrSelf (const SharedObject* node) const noexcept
{
    for (auto* n = this; n != nullptr; n = n->parent)
        if (n == node)
            return true;
    return false;
}

// Starts at this node itself and returns null when nobody listens on the whole path. The senders
// then return before they build any handle, so changes in an unwatched tree touch no reference
// count.
DataTree::SharedObject* DataTree::SharedObject::firstListenedUpToRoot() noexcept
{
    auto* n = this;
    while (n != nullptr && n->registrations.empty())
        n = n->parent;
    return n;
}

// Recursively builds a detached tree: the new root has no parent, and no registration is copied.
// The links are set directly, so no listener hears of the copying.
DataTree::SharedObject::Ptr DataTree::SharedObject::createDeepCopy() const
{
    Ptr copy (new SharedObject (type));
    copy->properties = properties;
    copy->children.reserve (children.size());

    for (const auto& child : children)
    {
        auto childCopy = child->createDeepCopy();
        childCopy->parent = copy.get();
        // The size before the push is the position the child is about to take, so the first index
        // lookup in the copy needs no walk.
        childCopy->indexHint = static_cast<std::uint32_t> (copy->children.size());
        copy->children.push_back (std::move (childCopy));
    }

    return copy;
}

//==============================================================================
void DataTree::SharedObject::addRegistration (const ListenerEntry& entry)
{
    // A duplicate is the same listener, owner and filter together. One listener added through two
    // handles to the same node therefore has two entries and is called twice.
    if (std::find (registrations.begin(), registrations.end(), entry) != registrations.end())
        return;

    // Appending needs no snapshot: announcements under way read only the
    // entries that were there when they began.
    registrations.push_back (entry);
    // Sized by capacity rather than by size, so the buffer is enlarged only when the vector itself
    // has grown.
    iterationBuffer.ensureStorageAllocated (static_cast<int> (registrations.capacity()));
}

template <typename Predicate>
void DataTree::SharedObject::removeRegistrationsIf (Predicate&& shouldRemove)
{
    const auto first = std::find_if (registrations.begin(), registrations.end(), shouldRemove);
    // With nothing to remove, no snapshot is taken.
    if (first == registrations.end())
        return;

    // Must come before the erase: erasing shifts the entries that announcements under way read by
    // index.
    preserveSnapshots();
    registrations.erase (std::remove_if (first, registrations.end(), shouldRemove), registrations.end());
}

void DataTree::SharedObject::removeRegistrationsOwnedBy (const DataTree* owner)
{
    removeRegistrationsIf ([owner] (const ListenerEntry& e) { return e.owner == owner; });
}

// Carries one handle's registrations to another node, where they are appended in their old order.
// With a null new node they are simply dropped.
void DataTree::SharedObject::moveRegistrations (const DataTree* from, SharedObject* newNode, const DataTree* to)
{
    // Collected first because the removal below erases the originals.
    std::vector<ListenerEntry> moved;

    for (const auto& entry : registrations)
        if (entry.owner == from)
            moved.push_back ({ entry.listener, to, entry.filter });

    removeRegistrationsOwnedBy (from);

    if (newNode != nullptr)
        for (const auto& entry : moved)
            newNode->addRegistration (entry);
}

// Changes the owner in place, so the entries keep their position in the calling order. An
// announcement already reading this node then holds the old owner in its snapshot, finds no live
// match and skips those entries; it never follows a pointer to the handle that was moved from.
void DataTree::SharedObject::repointRegistrations (const DataTree* from, const DataTree* to)
{
    const auto isFrom = [from] (const ListenerEntry& e) { return e.owner == from; };
    if (std::none_of (registrations.begin(), registrations.end(), isFrom))
        return;

    // Taken while the entries still name the old owner, for the announcements that read the live
    // list.
    preserveSnapshots();
    for (auto& entry : registrations)
        if (isFrom (entry))
            entry.owner = to;
}

void DataTree::SharedObject::preserveSnapshots()
{
    // The announcements still reading the live registrations all read a prefix
    // of the same sequence, unchanged since they began: one copy serves them
    // all. It goes into the node's buffer unless an earlier snapshot is there;
    // then into the outermost reader's own, which outlives the inner ones.
    Delivery* outermostReader = nullptr;
    bool bufferTaken = false;

    // The list runs from the innermost announcement outwards, so the last assignment leaves the
    // outermost one that still reads the live list. An announcement to a single entry is left out,
    // since it reads nothing after its one call.
    for (auto* d = deliveries; d != nullptr; d = d->outer)
    {
        if (d->snapshot == &iterationBuffer)
            bufferTaken = true;
        else if (d->snapshot == nullptr && d->count > 1)
            outermostReader = d;
    }

    // The usual case: nobody is reading the list, so it may change without a copy.
    if (outermostReader == nullptr)
        return;

    auto* copy = &iterationBuffer;
    if (bufferTaken)
    {
        outermostReader->ownSnapshot = std::make_unique<juce::Array<IterationEntry>>();
        copy = outermostReader->ownSnapshot.get();
    }

    // Empties the array but keeps its storage, which addRegistration has sized in advance for the
    // node's buffer.
    copy->clearQuick();
    for (const auto& entry : registrations)
        copy->add (toIterationEntry (entry));

    // All waiting readers share the copy, although their counts may differ. If an outer
    // announcement began with 2 entries and an inner one with 3, the copy holds at least 3 and the
    // outer one reads just its first 2.
    for (auto* d = deliveries; d != nullptr; d = d->outer)
        if (d->snapshot == nullptr && d->count > 1)
            d->snapshot = copy;
}

/** Marks a node as being announced to for as long as it lives; then lets the
    node go if it lost its last reference meanwhile. */
class DataTree::SharedObject::Visit
{
public:
    explicit Visit (SharedObject& n) : node (n)
    {
        // Pushes this record in front of the announcements already running on the node. The count
        // is fixed here, so a listener added by a callback is first called by a later
        // announcement.
        delivery.outer = node.deliveries;
        delivery.count = node.registrations.size();
        node.deliveries = &delivery;
    }

    ~Visit()
    {
        // Announcements nest strictly, so the innermost record is always the one to unlink. It
        // must go before the deletion below, because the record list belongs to the node.
        node.deliveries = delivery.outer;
        // The count is tested again because a callback may have taken a new handle, for instance
        // through a child's getParent(), after the last reference had gone. The node then lives on
        // and is destroyed when that handle is released.
        if (delivery.destroyWhenDone && node.getReferenceCount() == 0)
            delete &node;
    }

    SharedObject& node;
    Delivery delivery;

    JUCE_DECLARE_NON_COPYABLE (Visit)
};

DataTree::SharedObject::IterationEntry DataTree::SharedObject::toIterationEntry (const ListenerEntry& entry) noexcept
{
    return { entry.listener, entry.owner, entry.filterText };
}

// The slow path of deliver, for entries whose position has shifted because earlier ones were
// removed.
bool DataTree::SharedObject::isRegisteredAnywhere (const IterationEntry& entry) const noexcept
{
    return std::any_of (registrations.begin(), registrations.end(),
                        [&entry] (const ListenerEntry& live) { return entry.isFor (live); });
}

template <typename Callback>
void DataTree::SharedObject::deliver (Delivery& delivery, Callback&& call)
{
    // Fixed when the visit began, so entries appended since then lie beyond the loop.
    const auto count = delivery.count;

    // The entry is copied before the call and nothing is read afterwards, so the callback may even
    // remove this registration. That is why preserveSnapshots ignores announcements with a count
    // of 1.
    if (count == 1)
    {
        call (toIterationEntry (registrations.front()));
        return;
    }

    // Example with entries A, B, C, where A removes itself when called: the snapshot holds A, B, C
    // and the live list becomes B, C. At i = 1 the snapshot gives B, but the live position 1 holds
    // C, so the search finds B and it is called. At i = 2 the live list is too short, and C is
    // again found by the search. Had A removed B instead, B would be found nowhere and skipped.
    for (size_t i = 0; i < count; ++i)
    {
        // Until an entry is removed, the first count entries are all still registered.
        if (delivery.snapshot == nullptr)
        {
            call (toIterationEntry (registrations[i]));
            continue;
        }

        // A snapshot is only ever taken during a callback, so from the second
        // entry on. Copied, since a callback that adds a listener may grow the buffer.
        const auto entry = delivery.snapshot->getReference (static_cast<int> (i));

        // Still registered: usually found at the same position.
        if (! (i < registrations.size() && entry.isFor (registrations[i])) && ! isRegisteredAnywhere (entry))
            continue;

        call (entry);
    }
}

template <typename Callback>
void DataTree::SharedObject::announceUpToRoot (SharedObject* node, Callback&& call)
{
    // The next node is read only after a node's callbacks have returned, so a
    // callback that detaches a node ends the walk there. A node without
    // registrations runs nothing and is passed by.
    while (node != nullptr)
    {
        SharedObject* next = nullptr;
        {
            // The inner scope ends the visit before the walk goes on. Its destructor may delete
            // the node, so the parent has to be read inside the scope.
            Visit visit (*node);
            node->deliver (visit.delivery, call);
            next = node->parent;
        }

        // Looked up afresh after each node, so listeners that a callback adds to or removes from
        // an ancestor not yet reached are taken into account.
        node = next != nullptr ? next->firstListenedUpToRoot() : nullptr;
    }
}

// The exclusion holds on the whole path: an excluded listener is passed over on this node and on
// every ancestor where it is registered.
void DataTree::SharedObject::sendPropertyChangeMessage (const juce::Identifier& name, Listener* listenerToExclude)
{
    auto* first = firstListenedUpToRoot();
    if (first == nullptr)
        return;

    // Taken only for the first listener called: a change excluded from the only listener, as the
    // mirror of a tree applies it, then counts no reference.
    DataTree tree;
    bool treeTaken = false;
    const auto* nameText = name.getCharPointer().getAddress();

    // An entry's owner can be followed here because a handle removes its registrations on
    // destruction and deliver skips entries no longer registered. Example of the filter: a handle
    // on node P filters for a property, and that property changes on a child of P. The walk
    // reaches P, but the owner's node is P and not the changed child, so the listener is not
    // called.
    announceUpToRoot (first,
                      [&] (const IterationEntry& entry)
                      {
                          if (entry.listener == listenerToExclude)
                              return;

                          // A filtered registration hears only its property of its own handle's node.
                          if (entry.isFiltered() && (entry.filter != nameText || entry.owner->object.get() != this))
                              return;

                          if (! treeTaken)
                          {
                              tree.object = this;
                              treeTaken = true;
                          }

                          entry.listener->propertyChanged (tree, name);
                      });
}

// Common path for both child messages. The walk starts at the parent, so a listener registered
// just on the child hears neither its addition nor its removal.
template <typename Notify>
void DataTree::SharedObject::sendChildMessage (SharedObject* child, Notify&& notify)
{
    auto* first = firstListenedUpToRoot();
    if (first == nullptr)
        return;

    // These handles also keep both nodes alive until the walk is over, whatever the listeners
    // release.
    DataTree parentTree (this), childTree (child);

    announceUpToRoot (first,
                      [&] (const IterationEntry& entry)
                      {
                          if (entry.listener != nullptr && ! entry.isFiltered())
                              notify (*entry.listener, parentTree, childTree);
                      });
}

void DataTree::SharedObject::sendChildAddedMessage (SharedObject* child)
{
    sendChildMessage (child, [] (Listener& l, DataTree& parentTree, DataTree& childTree)
                      { l.childAdded (parentTree, childTree); });
}

void DataTree::SharedObject::sendChildRemovedMessage (SharedObject* child, int index)
{
    sendChildMessage (child, [index] (Listener& l, DataTree& parentTree, DataTree& childTree)
                      { l.childRemoved (parentTree, childTree, index); });
}

//==============================================================================
bool DataTree::SharedObject::setPropertyDirect (const juce::Identifier& name, const juce::var& value,
                                                Listener* listenerToExclude)
{
    // Setting the value already stored returns false here and announces nothing.
    if (! properties.set (name, value))
        return false;

    sendPropertyChangeMessage (name, listenerToExclude);
    return true;
}

// Removal is announced as a property change, too; a listener tells it apart by finding the
// property gone.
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

    // A value that already compares equal creates no action, so the undo history gets no step
    // without effect. The action copies the old value before perform() overwrites it.
    if (auto* existing = properties.getVarPointer (name))
    {
        if (*existing != value)
            undoManager->perform (
                new SetPropertyAction (*this, name, value, *existing, false, false, listenerToExclude));
    }
    else
    {
        // The adding flag makes undo remove the property again instead of leaving it behind with a
        // void value.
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

    // Removing a property that does not exist records nothing.
    if (auto* existing = properties.getVarPointer (name))
        undoManager->perform (new SetPropertyAction (*this, name, {}, *existing, false, true, nullptr));
}

void DataTree::SharedObject::addChild (SharedObject* child, int index, juce::UndoManager* undoManager)
{
    // A child already in this node stays where it is, even when another index is asked for.
    // Accepting this node or an ancestor would form a loop that upward walks never leave.
    if (child == nullptr || child->parent == this || isAncestorOrSelf (child))
        return;

    // Listeners of a removal from the old parent may drop every other reference to either node.
    Ptr holdChild, holdThis;

    if (auto* oldParent = child->parent)
    {
        holdChild = child;
        holdThis = this;
        const auto& siblings = oldParent->children;
        const auto it = std::find (siblings.begin(), siblings.end(), holdChild);
        // Uses the same undo manager, so a move is recorded as a removal followed by an addition.
        // Undoing them in reverse order returns the child to its old parent and index.
        oldParent->removeChild (static_cast<int> (it - siblings.begin()), undoManager);

        // They may also have put the child somewhere else, or this node under it.
        if (child->parent != nullptr || isAncestorOrSelf (child))
            return;
    }

    // Counted only now, since listeners of the removal above may have changed this node's
    // children. The index is resolved before it is recorded: -1 on a node with 3 children becomes
    // 3, the position from which undo later removes the child.
    const auto numChildren = static_cast<int> (children.size());
    if (index < 0 || index > numChildren)
        index = numChildren;

    if (undoManager != nullptr)
    {
        // perform() comes back into this method without an undo manager and does the insertion
        // below.
        undoManager->perform (new AddOrRemoveChildAction (*this, index, child));
        return;
    }

    children.insert (children.begin() + index, Ptr (child));
    child->parent = this;
    // Children after the insertion point keep outdated hints; Cursor checks a hint against the
    // sibling list before it relies on it.
    child->indexHint = static_cast<std::uint32_t> (index);
    sendChildAddedMessage (child);
}

void DataTree::SharedObject::removeChild (int index, juce::UndoManager* undoManager)
{
    // An index out of range is ignored, so passing on the -1 that indexOf returns for a node that
    // is not a child does nothing.
    if (index < 0 || index >= static_cast<int> (children.size()))
        return;

    if (undoManager != nullptr)
    {
        undoManager->perform (new AddOrRemoveChildAction (*this, index, nullptr));
        return;
    }

    // Held until the announcement is over; destroyed then unless held elsewhere.
    const auto child = std::move (children[static_cast<size_t> (index)]);
    // The child is out of the list and has no parent before anyone is told, so a listener sees the
    // finished state and can add the child elsewhere without a second removal.
    children.erase (children.begin() + index);
    child->parent = nullptr;
    sendChildRemovedMessage (child.get(), index);
}

//==============================================================================
DataTree::SharedObject::SetPropertyAction::SetPropertyAction (Ptr t, const juce::Identifier& n, const juce::var& nv,
                                                              const juce::var& ov, bool adding, bool deleting,
                                                              Listener* exclude)
    : target (std::move (t)), name (n), newValue (nv), oldValue (ov), isAddingNewProperty (adding),
      isDeletingProperty (deleting), listenerToExclude (exclude)
{
}

// Runs for the first change and again for each redo, so the excluded listener is left out both
// times. Its pointer is only compared with the registered listeners, not called through.
bool DataTree::SharedObject::SetPropertyAction::perform()
{
    if (isDeletingProperty)
        target->removePropertyDirect (name);
    else
        target->setPropertyDirect (name, newValue, listenerToExclude);

    return true;
}

// Undo excludes nobody: the listener left out of the original change does hear that it is
// reverted.
bool DataTree::SharedObject::SetPropertyAction::undo()
{
    if (isAddingNewProperty)
        target->removePropertyDirect (name);
    else
        target->setPropertyDirect (name, oldValue, nullptr);

    // True even if nothing changed, because juce::UndoManager clears its history when an undo
    // reports failure.
    return true;
}

// A fixed size, whatever the stored values hold; the undo manager adds these units up to decide
// when to drop old transactions.
int DataTree::SharedObject::SetPropertyAction::getSizeInUnits()
{
    return static_cast<int> (sizeof (*this));
}

juce::UndoableAction*
DataTree::SharedObject::SetPropertyAction::createCoalescedAction (juce::UndoableAction* nextAction)
{
    // An addition or a deletion stays a step of its own, as its undo removes or restores the
    // property rather than just replacing a value.
    if (isAddingNewProperty || isDeletingProperty)
        return nullptr;

    // Keeps the first old value and the last new one: changes from 1 to 2 and from 2 to 3 become
    // one from 1 to 3, and undo restores 1. The merged action excludes no listener, so a redo is
    // announced to all.
    if (auto* next = dynamic_cast<SetPropertyAction*> (nextAction))
        if (next->target == target && next->name == name && ! next->isAddingNewProperty && ! next->isDeletingProperty)
            return new SetPropertyAction (target, name, next->newValue, oldValue, false, false, nullptr);

    return nullptr;
}

// isDeleting is read from the member child, which is declared before it and therefore already set.
// The body may then fill child in without altering the flag.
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
        target->addChild (child.get(), childIndex, nullptr);

    return true;
}

// The recorded child is a counted reference, so a removed subtree stays alive while the action is
// in the history. Index and child fit only if the node is in the state perform() left, which holds
// when actions are undone in reverse order.
bool DataTree::SharedObject::AddOrRemoveChildAction::undo()
{
    if (isDeleting)
        target->addChild (child.get(), childIndex, nullptr);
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
    // Set directly on the node, since nobody can be listening to it yet. A name given twice keeps
    // its first position and takes the last value.
    for (const auto& property : properties)
        object->properties.set (property.name, property.value);

    // Listeners of a child's former parent do hear that it is taken away.
    for (const auto& child : children)
        addChild (child, -1, nullptr);
}

DataTree::DataTree (const DataTree& other) noexcept : object (other.object) {}

// The other handle is empty by now; its address serves only as the key for finding its
// registrations.
DataTree::DataTree (DataTree&& other) noexcept : object (std::move (other.object))
{
    if (object != nullptr)
        object->repointRegistrations (&other, this);
}

DataTree& DataTree::operator= (const DataTree& other)
{
    // Assigning a handle to the same node leaves its registrations and their order untouched.
    if (object == other.object)
        return *this;

    // Done while object still refers to the old node, which the assignment below may release.
    // Assigning a null tree drops this handle's registrations.
    if (object != nullptr)
        object->moveRegistrations (this, other.object.get(), this);

    object = other.object;
    return *this;
}

DataTree::~DataTree()
{
    if (object != nullptr && ! object->registrations.empty())
        object->removeRegistrationsOwnedBy (this);
}

DataTree DataTree::createCopy() const
{
    // The temporary pointer holds the copy until the end of the expression, by which time the new
    // handle has its own reference.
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
    if (object == nullptr || ! juce::isPositiveAndBelow (index, object->properties.size()))
        return {};

    return object->properties.getName (index);
}

const juce::var* DataTree::findProperty (const juce::Identifier& name) const noexcept
{
    // Identifiers compare by the address of their pooled text, so this is a
    // scan of pointer compares, kept in one loop without a call per step.
    if (object != nullptr)
        for (const auto& property : object->properties)
            if (property.name == name)
                return &property.value;

    return nullptr;
}

// The reference points into the node's own storage, so an edit of its properties can invalidate
// it. Take a copy to keep the value across an edit.
const juce::var& DataTree::getProperty (const juce::Identifier& name) const
{
    static const juce::var missing;
    const auto* value = findProperty (name);
    return value != nullptr ? *value : missing;
}

juce::var DataTree::getProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    const auto* value = findProperty (name);
    return value != nullptr ? *value : defaultValue;
}

bool DataTree::hasProperty (const juce::Identifier& name) const
{
    return findProperty (name) != nullptr;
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
    if (object == nullptr || child.object == nullptr || child.object->parent != object.get())
        return -1;

    // The parent check above guarantees that the index refers to this node. Example: children a,
    // b, c have the hints 0, 1, 2 and a is removed. For b, hint 1 now finds c, so the walk renews
    // b to 0 and c to 1. Since a lookup can write hints, even this const call must stay on the
    // tree's thread.
    return Cursor (child).getIndexInParent();
}

DataTree DataTree::getParent() const
{
    // The raw parent pointer can be followed because both removal and the parent's destructor
    // clear it.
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

DataTree DataTree::getChildWithTextProperty (const juce::Identifier& name, std::string_view utf8Text) const
{
    if (object == nullptr)
        return {};

    // Built only when a child holds a value of another type, which then compares as var equality would.
    std::optional<juce::var> textValue;

    for (const auto& child : object->children)
    {
        // A missing property is void, which equals no string.
        const auto* value = child->properties.getVarPointer (name);
        if (value == nullptr)
            continue;

        // Strings are settled here by their bytes alone, so a search over text properties never
        // builds the var below.
        if (value->isString())
        {
            // A juce::String is UTF-8, so equal code points are equal bytes.
            if (std::string_view (value->toString().toRawUTF8()) == utf8Text)
                return DataTree (child.get());
            continue;
        }

        // Built at most once per call and reused for the remaining children.
        if (! textValue.has_value())
            textValue = juce::String::fromUTF8 (utf8Text.data(), static_cast<int> (utf8Text.size()));

        // Equality across types can match: a child holding the integer 5 is found for the text
        // "5".
        if (*value == *textValue)
            return DataTree (child.get());
    }

    return {};
}

bool DataTree::isEquivalentTo (const DataTree& other) const
{
    if (object == other.object)
        return true;

    if (object == nullptr || other.object == nullptr)
        return false;

    // Type and counts come first, so most differences show before any value is compared or a child
    // is visited.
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
    // A null source is not refused: it has no properties, so all of this node's are removed.
    if (object == nullptr || object == source.object)
        return;

    // A copy, since listeners told of the changes below may edit the source.
    const auto sourceProperties = source.getProperties();

    // Listeners may remove further properties meanwhile; getPropertyName copes.
    for (auto i = object->properties.size(); --i >= 0;)
    {
        // A copy of the name, because the removal below destroys the stored one. Counting down
        // keeps the lower indices valid after each removal.
        const auto name = getPropertyName (i);
        if (! name.isNull() && ! sourceProperties.contains (name))
            object->removePropertyDirect (name);
    }

    // Values already equal are not announced. Shared properties keep their place and new ones are
    // appended, so the order may differ from the source's: b, a filled from a, b, c becomes b, a,
    // c.
    for (const auto& property : sourceProperties)
        object->setPropertyDirect (property.name, property.value, nullptr);
}

void DataTree::addChild (const DataTree& child, int index, juce::UndoManager* undoManager)
{
    if (object != nullptr)
        object->addChild (child.object.get(), index, undoManager);
}

void DataTree::removeChild (int index, juce::UndoManager* undoManager)
{
    if (object != nullptr)
        object->removeChild (index, undoManager);
}

// The registration lasts only as long as this very handle. Adding a listener through a temporary,
// such as the result of getChild(), loses it at the end of the statement, so keep the handle as a
// member or variable.
void DataTree::addListener (Listener* listener, const juce::Identifier& propertyFilter)
{
    if (object != nullptr && listener != nullptr)
        object->addRegistration ({ listener, this, propertyFilter });
}

// May be called from within a callback: deliver checks the later entries against the live list and
// skips those removed here.
void DataTree::removeListener (Listener* listener)
{
    if (object != nullptr)
        object->removeRegistrationsIf ([listener] (const SharedObject::ListenerEntry& e)
                                       { return e.listener == listener; });
}
} // namespace tolvin

// Runs when a counted pointer releases the last reference to a node. If a new reference is taken
// during an announcement and dropped again, it runs once more and merely sets the same flag.
void juce::ContainerDeletePolicy<tolvin::DataTree::SharedObject>::destroy (tolvin::DataTree::SharedObject* node)
{
    auto* outermost = node->deliveries;
    if (outermost == nullptr)
    {
        delete node;
        return;
    }

    // The outermost announcement returns last and still uses the node's lists, so the deletion is
    // left to it and not to the inner ones.
    while (outermost->outer != nullptr)
        outermost = outermost->outer;
    outermost->destroyWhenDone = true;
}
