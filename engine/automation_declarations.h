#pragma once

#include "engine/automation_records.h"
#include "foundation/data_tree.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** Parses app.automation against app.audio into the root record ("Root Group",
    path "(Root Group)", empty idPrefix), or every error found; a successful
    parse is then checked for duplicate targets, names and ids. */
ParameterGroupParse parseAutomationTree (const DataTree& audioTree, const DataTree& automationTree);

/** Parses one "AutomationGroup" object with the given idPrefix, name and path;
    a null group gives an empty record. */
ParameterGroupParse parseAutomationGroup (const DataTree& audioTree, const DataTree& group,
                                          const juce::String& idPrefix, const juce::String& name,
                                          const juce::String& path);

/** Parses one "AutomationParameter" object of the group at groupPath. */
AutomationParameterParse parseAutomationParameter (const DataTree& audioTree, const DataTree& parameter,
                                                   const juce::String& groupPath);

/** The object reached from tree by the "__objectName"s of the dotted path, or a null tree. */
DataTree findObjectByPath (const DataTree& tree, const juce::String& path);

/** The errors of parameters that share a target, a name or an id; empty when there are none. */
AutomationErrors checkDuplicateReferences (const ParameterGroupRecord& root);
} // namespace tolvin
