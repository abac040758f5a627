#pragma once

#include "foundation/data_tree.h"
#include "foundation/value_helpers.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvin
{
/** Lets test failures name a tree by its type and node. */
inline void PrintTo (const DataTree& tree, std::ostream* os)
{
    *os << (tree.isValid() ? tree.getType().toString() : juce::String ("null tree")) << " (node " << tree.getObject()
        << ")";
}
} // namespace tolvin

namespace tolvin::test
{
/** One announcement, as one listener heard it. */
struct TreeEvent
{
    enum class Kind
    {
        propertyChanged,
        childAdded,
        childRemoved
    };

    std::string listener;
    Kind kind = Kind::propertyChanged;
    /** The node whose property changed, or the parent that gained or lost the child. */
    DataTree tree;
    DataTree child;
    juce::Identifier property;
    int index = -1;
    /** The property's value when the change was heard (not compared). */
    juce::var value;

    static TreeEvent changed (std::string listener, const DataTree& tree, const juce::Identifier& property)
    {
        return { std::move (listener), Kind::propertyChanged, tree, {}, property, -1, tree.getProperty (property) };
    }

    static TreeEvent added (std::string listener, const DataTree& parent, const DataTree& child)
    {
        return { std::move (listener), Kind::childAdded, parent, child, {}, -1, {} };
    }

    static TreeEvent removed (std::string listener, const DataTree& parent, const DataTree& child, int index)
    {
        return { std::move (listener), Kind::childRemoved, parent, child, {}, index, {} };
    }

    /** Same listener, kind, nodes (by identity), property and index; the value is left out. */
    bool operator== (const TreeEvent& other) const
    {
        return listener == other.listener && kind == other.kind && tree == other.tree && child == other.child
               && property == other.property && index == other.index;
    }

    friend void PrintTo (const TreeEvent& e, std::ostream* os)
    {
        static constexpr const char* kinds[] = { "propertyChanged", "childAdded", "childRemoved" };
        *os << e.listener << ' ' << kinds[static_cast<int> (e.kind)] << " on ";
        PrintTo (e.tree, os);
        if (e.kind == Kind::propertyChanged)
        {
            *os << " property " << e.property.toString();
            return;
        }
        *os << " child ";
        PrintTo (e.child, os);
        *os << " index " << e.index;
    }
};

/** Records every announcement it hears, under its name, into a log that
    several listeners may share (so the order across listeners shows). An
    optional reaction runs after each recorded event, to edit the tree or the
    registrations while an announcement is under way. */
class RecordingTreeListener : public DataTree::Listener
{
public:
    explicit RecordingTreeListener (std::string listenerName = "listener", std::vector<TreeEvent>* sharedLog = nullptr)
        : name (std::move (listenerName)), log (sharedLog != nullptr ? sharedLog : &ownLog)
    {
    }

    /** Listens to the node (as a script's mirror would) until this listener is destroyed. */
    explicit RecordingTreeListener (const DataTree& node) : RecordingTreeListener()
    {
        listened = node;
        listened.addListener (this);
    }

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override
    {
        record (TreeEvent::changed (name, tree, property));
    }

    void childAdded (DataTree& parent, DataTree& child) override { record (TreeEvent::added (name, parent, child)); }

    void childRemoved (DataTree& parent, DataTree& child, int index) override
    {
        record (TreeEvent::removed (name, parent, child, index));
    }

    /** The log this listener writes to. */
    std::vector<TreeEvent>& events() { return *log; }

    /** Every property change in the log, in order, as "name=value text" with the value as it was heard. */
    std::vector<std::string> propertyChangeTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& event : *log)
            if (event.kind == TreeEvent::Kind::propertyChanged)
                texts.push_back (event.property.toString().toStdString() + "="
                                 + valueToText (event.value).toStdString());
        return texts;
    }

    /** Runs after each event this listener records. */
    std::function<void (const TreeEvent&)> onEvent;

    const std::string name;

private:
    void record (TreeEvent event)
    {
        log->push_back (event);
        if (onEvent)
            onEvent (event);
    }

    std::vector<TreeEvent> ownLog;
    std::vector<TreeEvent>* log;
    // Last, so that its registration ends first.
    DataTree listened;
};
} // namespace tolvin::test
