#pragma once

#include "foundation/data_tree.h"
#include "foundation/value_helpers.h"

#include <string>
#include <vector>

namespace tolvin::test
{
/** Listens to a node (as a script's mirror would) and records every property
    change it hears as "name=value text". */
class TreeRecorder : public DataTree::Listener
{
public:
    explicit TreeRecorder (const DataTree& node) : tree (node) { tree.addListener (this); }

    void propertyChanged (DataTree& changed, const juce::Identifier& property) override
    {
        changes.push_back (property.toString().toStdString() + "=" +
                           valueToText (changed.getProperty (property)).toStdString());
    }

    std::vector<std::string> changes;

private:
    DataTree tree;
};
} // namespace tolvin::test
