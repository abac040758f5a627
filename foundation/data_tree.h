#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace tolvin
{
/** A handle to a shared, reference-counted tree node.

    A node has a type, an ordered set of properties, an ordered list of
    children and a parent. Any number of handles may refer to one node; a
    change is announced to the listeners of that node and of every ancestor up
    to the root. Edits may be recorded in a juce::UndoManager.

    Listener registrations belong to the handle through which they were made:
    destroying or re-assigning that handle takes them away (or along).

    Thread rule: a tree is not synchronised. Every operation on one tree runs
    on one thread (the message thread for the shared trees); only the node
    reference counts are atomic, so a handle may be released elsewhere. */
class DataTree
{
public:
    /** Receives the announcements of a node and of all its descendants. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A property of tree (the node that changed, not necessarily the one listened to) changed. */
        virtual void propertyChanged (DataTree& tree, const juce::Identifier& property);
        /** child was added to parent. */
        virtual void childAdded (DataTree& parent, DataTree& child);
        /** child was removed from parent, where it had the given index. */
        virtual void childRemoved (DataTree& parent, DataTree& child, int index);
    };

    class SharedObject;
    class Cursor;

    /** A null tree. */
    DataTree() noexcept = default;
    /** A new node of that type, without properties or children. */
    explicit DataTree (const juce::Identifier& type);
    /** A new node with these properties in this order; then each non-null tree is
        appended as a child (taken from its old parent first). */
    DataTree (const juce::Identifier& type, std::initializer_list<juce::NamedValueSet::NamedValue> properties,
              std::initializer_list<DataTree> children = {});

    /** Refers to the same node; takes over none of other's registrations. */
    DataTree (const DataTree& other) noexcept;
    /** Takes the node and the registrations other owned. */
    DataTree (DataTree&& other) noexcept;
    /** Moves this handle's registrations from its old node to the new one. */
    DataTree& operator= (const DataTree& other);
    /** Removes the registrations this handle owns, then releases the node. */
    ~DataTree();

    /** A new root with the same type and properties and deep copies of all children. */
    DataTree createCopy() const;

    bool isValid() const noexcept { return object != nullptr; }
    /** True when both handles refer to the same node (or both are null). */
    bool operator== (const DataTree& other) const noexcept { return object == other.object; }
    bool operator!= (const DataTree& other) const noexcept { return object != other.object; }

    /** The node's type; the empty identifier on a null tree. */
    juce::Identifier getType() const;
    int getNumProperties() const noexcept;
    /** The name of the property at that index, or the empty identifier. */
    juce::Identifier getPropertyName (int index) const;
    /** The stored value, or a shared void value when it is missing. */
    const juce::var& getProperty (const juce::Identifier& name) const;
    /** A copy of the stored value, or of the default when it is missing. */
    juce::var getProperty (const juce::Identifier& name, const juce::var& defaultValue) const;
    bool hasProperty (const juce::Identifier& name) const;
    /** The properties themselves, for reading. */
    const juce::NamedValueSet& getProperties() const;

    int getNumChildren() const noexcept;
    /** The child at that index, or a null tree. */
    DataTree getChild (int index) const;
    /** The child's index in this node, or -1. */
    int indexOf (const DataTree& child) const noexcept;
    /** The parent, or a null tree for a root. */
    DataTree getParent() const;
    /** The first child whose property equals the value (juce::var equality;
        a missing property counts as void), or a null tree. */
    DataTree getChildWithProperty (const juce::Identifier& name, const juce::var& value) const;
    /** The child getChildWithProperty would find for a string value of that
        UTF-8 text, without building one: a string property compares by its
        text, any other value by juce::var equality with the text. */
    DataTree getChildWithTextProperty (const juce::Identifier& name, std::string_view utf8Text) const;
    /** Same type, equal property sets in any order, and equivalent children in order. */
    bool isEquivalentTo (const DataTree& other) const;

    /** Sets the value; the excluded listener is not told of the change. */
    void setProperty (const juce::Identifier& name, const juce::var& value, juce::UndoManager* undoManager,
                      Listener* listenerToExclude = nullptr);
    void removeProperty (const juce::Identifier& name, juce::UndoManager* undoManager);
    /** Makes this node's properties equal to the source's, never through an undo manager. */
    void copyPropertiesFrom (const DataTree& source);

    /** Inserts the child at the index (-1 or out of range appends). Ignored for
        a null child, this node, an ancestor, or a child already here. */
    void addChild (const DataTree& child, int index, juce::UndoManager* undoManager);
    void removeChild (int index, juce::UndoManager* undoManager);

    /** Registers the listener on this handle's node, owned by this handle. With
        a filter it hears only changes of that property of this handle's node. */
    void addListener (Listener* listener, const juce::Identifier& propertyFilter = {});
    /** Removes every registration of the listener on this node, whoever owns it. */
    void removeListener (Listener* listener);

    /** Handles compare by node, so trees can be kept in ordered containers. */
    SharedObject* getObject() const noexcept { return object.get(); }

private:
    friend class SharedObject;
    explicit DataTree (SharedObject* node) noexcept;

    /** The stored value of the property, or null (also on a null tree). */
    const juce::var* findProperty (const juce::Identifier& name) const noexcept;

    juce::ReferenceCountedObjectPtr<SharedObject> object;
};
} // namespace tolvin

namespace juce
{
/** A node that loses its last reference while its own listeners are being
    called lives on until they have all returned; any other is deleted at once. */
template <>
struct ContainerDeletePolicy<tolvin::DataTree::SharedObject>
{
    static void destroy (tolvin::DataTree::SharedObject* node);
};
} // namespace juce

namespace tolvin
{
/** The node behind DataTree handles. Exposed only so that tree-mirroring code
    can hold nodes by pointer; use DataTree for everything else. */
class DataTree::SharedObject : public juce::ReferenceCountedObject
{
public:
    explicit SharedObject (const juce::Identifier& type);
    ~SharedObject() override;

    class SetPropertyAction;
    class AddOrRemoveChildAction;

private:
    friend class DataTree;
    friend class DataTree::Cursor;
    using Ptr = juce::ReferenceCountedObjectPtr<SharedObject>;

    struct ListenerEntry
    {
        ListenerEntry (Listener* l, const DataTree* o, const juce::Identifier& f) noexcept
            : listener (l), owner (o), filterText (f.isNull() ? nullptr : f.getCharPointer().getAddress()), filter (f)
        {
        }

        Listener* listener = nullptr;
        const DataTree* owner = nullptr;
        // The filter's pooled text, null for a registration that hears
        // everything: announcements test it for every entry, and reading it
        // here spares them a load from the text itself.
        const char* filterText = nullptr;
        juce::Identifier filter;

        bool operator== (const ListenerEntry& other) const noexcept
        {
            return listener == other.listener && owner == other.owner && filter == other.filter;
        }
    };

    /** One registration as copied for an announcement: plain pointers only, so
        that taking the copy is cheap. filter is the filter's pooled text, null
        for a registration that hears everything. */
    struct IterationEntry
    {
        Listener* listener;
        const DataTree* owner;
        const char* filter;

        bool isFiltered() const noexcept { return filter != nullptr; }
        bool isFor (const ListenerEntry& live) const noexcept
        {
            // Pooled identifiers are equal exactly when their texts share an address.
            return live.listener == listener && live.owner == owner && live.filterText == filter;
        }
    };

    static IterationEntry toIterationEntry (const ListenerEntry& entry) noexcept;

    /** An announcement under way at this node, kept on the stack while the
        node's listeners are called. It reads its first count entries straight
        from the live registrations, which appending leaves as they were; just
        before an entry is removed or changes owner, the announcements still
        reading them get a snapshot (see preserveSnapshots). */
    struct Delivery
    {
        Delivery* outer = nullptr;
        // Registrations at the start; announcements to one entry take no snapshot.
        size_t count = 0;
        juce::Array<IterationEntry>* snapshot = nullptr;
        std::unique_ptr<juce::Array<IterationEntry>> ownSnapshot;
        // Set on the outermost announcement when the node loses its last
        // reference meanwhile: it is deleted when that announcement is over.
        bool destroyWhenDone = false;
    };

    class Visit;
    friend struct juce::ContainerDeletePolicy<SharedObject>;

    bool isAncestorOrSelf (const SharedObject* node) const noexcept;
    SharedObject* firstListenedUpToRoot() noexcept;

    bool setPropertyDirect (const juce::Identifier& name, const juce::var& value, Listener* listenerToExclude);
    bool removePropertyDirect (const juce::Identifier& name);
    void setProperty (const juce::Identifier& name, const juce::var& value, juce::UndoManager* undoManager,
                      Listener* listenerToExclude);
    void removeProperty (const juce::Identifier& name, juce::UndoManager* undoManager);
    void addChild (SharedObject* child, int index, juce::UndoManager* undoManager);
    void removeChild (int index, juce::UndoManager* undoManager);
    Ptr createDeepCopy() const;

    void addRegistration (const ListenerEntry& entry);
    template <typename Predicate>
    void removeRegistrationsIf (Predicate&& shouldRemove);
    void removeRegistrationsOwnedBy (const DataTree* owner);
    void moveRegistrations (const DataTree* from, SharedObject* newNode, const DataTree* to);
    void repointRegistrations (const DataTree* from, const DataTree* to);
    void preserveSnapshots();
    bool isRegisteredAnywhere (const IterationEntry& entry) const noexcept;

    template <typename Callback>
    void deliver (Delivery& delivery, Callback&& callback);
    template <typename Callback>
    static void announceUpToRoot (SharedObject* first, Callback&& callback);

    void sendPropertyChangeMessage (const juce::Identifier& name, Listener* listenerToExclude);
    template <typename Notify>
    void sendChildMessage (SharedObject* child, Notify&& notify);
    void sendChildAddedMessage (SharedObject* child);
    void sendChildRemovedMessage (SharedObject* child, int index);

    // Where the node stood in its parent when last looked up or added; it sits in the base's
    // padding. A stale hint only costs one walk over the siblings, which renews all of theirs.
    std::uint32_t indexHint = 0;
    std::vector<ListenerEntry> registrations;
    // Snapshot of the registrations for the announcements under way; kept at
    // least as large as the registrations so that taking it does not allocate.
    // (A juce::Array keeps the node within 120 bytes, which the allocator serves fastest.)
    juce::Array<IterationEntry> iterationBuffer;
    // The announcements under way at this node, innermost first.
    Delivery* deliveries = nullptr;
    juce::NamedValueSet properties;
    std::vector<Ptr> children;
    SharedObject* parent = nullptr;
    juce::Identifier type;

    JUCE_DECLARE_NON_COPYABLE (SharedObject)
};

/** A non-owning view of a node for walking a tree without touching reference
    counts: it steps to the parent or to a child and reads the node's index in
    its parent. It holds no reference, so it is usable only while something
    else keeps its node alive and the tree is not edited meanwhile. */
class DataTree::Cursor
{
public:
    /** A cursor at the handle's node; a null cursor for a null tree. */
    explicit Cursor (const DataTree& tree) noexcept : node (tree.object.get()) {}

    bool isValid() const noexcept { return node != nullptr; }
    bool operator== (const Cursor& other) const noexcept = default;

    /** The parent, or a null cursor at a root (and on a null cursor). */
    Cursor getParent() const noexcept { return Cursor (node != nullptr ? node->parent : nullptr); }

    int getNumChildren() const noexcept { return node != nullptr ? static_cast<int> (node->children.size()) : 0; }

    /** The child at that index, or a null cursor. */
    Cursor getChild (int index) const noexcept
    {
        if (index < 0 || index >= getNumChildren())
            return Cursor (nullptr);

        return Cursor (node->children[static_cast<size_t> (index)].get());
    }

    /** The node's index in its parent, or -1 at a root (and on a null cursor).
        Constant time while the siblings stand where they were last seen. */
    int getIndexInParent() const noexcept
    {
        if (node == nullptr || node->parent == nullptr)
            return -1;

        const auto& siblings = node->parent->children;
        if (node->indexHint < siblings.size() && siblings[node->indexHint].get() == node)
            return static_cast<int> (node->indexHint);

        for (size_t i = 0; i < siblings.size(); ++i)
            siblings[i]->indexHint = static_cast<std::uint32_t> (i);

        return siblings[node->indexHint].get() == node ? static_cast<int> (node->indexHint) : -1;
    }

    /** A handle to the node (a null tree for a null cursor). */
    DataTree getTree() const noexcept { return DataTree (node); }

private:
    explicit Cursor (SharedObject* n) noexcept : node (n) {}

    SharedObject* node;
};

/** Records one property change (set, add or delete); coalesces with the next
    change of the same property into one change from the first old value. */
class DataTree::SharedObject::SetPropertyAction final : public juce::UndoableAction
{
public:
    SetPropertyAction (Ptr target, const juce::Identifier& name, const juce::var& newValue, const juce::var& oldValue,
                       bool isAddingNewProperty, bool isDeletingProperty, Listener* listenerToExclude);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

private:
    Ptr target;
    juce::Identifier name;
    juce::var newValue, oldValue;
    bool isAddingNewProperty, isDeletingProperty;
    Listener* listenerToExclude;
};

/** Records the addition of a child at an index, or the removal of the child
    at an index (when built without a child). */
class DataTree::SharedObject::AddOrRemoveChildAction final : public juce::UndoableAction
{
public:
    AddOrRemoveChildAction (Ptr target, int index, Ptr child);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

private:
    Ptr target, child;
    int childIndex;
    bool isDeleting;
};
} // namespace tolvin
