#pragma once

#include "foundation/data_tree.h"
#include "foundation/logging.h"

namespace tolvin
{
/** Warns on "lua" when a script modifies, adds or removes the direct child of
    the watched node that native code treats as fixed. It only warns; the
    change itself stands. Message thread only. */
class WarnIfChildChanged final : public DataTree::Listener
{
public:
    WarnIfChildChanged (const DataTree& watchedTree, const juce::Identifier& childName);
    ~WarnIfChildChanged() override;

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;
    void childAdded (DataTree& parent, DataTree& child) override;
    void childRemoved (DataTree& parent, DataTree& child, int index) override;

private:
    /** Logs the text with the watched node's path and the child's name for its two "{}". */
    void warn (LogFormat<juce::String, juce::String> format) const;

    DataTree watched;
    juce::Identifier childName;

    JUCE_DECLARE_NON_COPYABLE (WarnIfChildChanged)
};
} // namespace tolvin
