#pragma once

#include "foundation/data_tree_message.h"

namespace tolvin
{
/** Listens to a whole tree and turns each of its changes into a
    DataTreeMessage, which it hands to post on the thread that made the change. */
class DataTreeMessageFactory : private DataTree::Listener
{
public:
    DataTreeMessageFactory() = default;
    ~DataTreeMessageFactory() override;

    /** Hands one message on; called on the thread that changed the tree. */
    virtual void post (const DataTreeMessage& message) = 0;

protected:
    /** Stops listening to the old root and listens to the new one (may be null). */
    void listenTo (const DataTree& newRoot);

    /** The listener through which this factory hears its tree, for excluding
        it from the announcement of a change it must not turn into a message. */
    DataTree::Listener* asListener() noexcept { return this; }

private:
    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;
    void childAdded (DataTree& parent, DataTree& child) override;
    void childRemoved (DataTree& parent, DataTree& child, int index) override;

    DataTree root;
    // The message a property change is described in; it keeps the name of the last change, so
    // that a change of the same property copies no identifier (see assignMessage).
    DataTreeMessage spare;
    bool spareInUse = false;

    JUCE_DECLARE_NON_COPYABLE (DataTreeMessageFactory)
};
} // namespace tolvin
