#pragma once

#include "foundation/data_tree.h"

namespace tolvin
{
/** Warns on "lua" at every edit of app.automation once the project has been
    installed: the host parameter tree is fixed, so an edit only takes effect
    as declarations read by the next automation pass. Message thread only. */
class AutomationTreeWatcher final : public DataTree::Listener
{
public:
    /** Listens to the automation object (a null tree hears nothing). */
    explicit AutomationTreeWatcher (const DataTree& automationTree);

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;
    void childAdded (DataTree& parent, DataTree& child) override;
    void childRemoved (DataTree& parent, DataTree& child, int index) override;

private:
    /** Owns the registration, which goes with it. */
    DataTree watched;

    JUCE_DECLARE_NON_COPYABLE (AutomationTreeWatcher)
};
} // namespace tolvin
