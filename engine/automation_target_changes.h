#pragma once

#include "foundation/data_tree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace tolvin
{
/** Deep copies of the bound targets of one automation pass, by host parameter name. */
using AutomationTargetSnapshot = std::map<juce::String, DataTree>;

/** A deep copy of every bound script parameter's target in the group and its
    subgroups, by getName (0); the first parameter of a name wins. */
AutomationTargetSnapshot snapshotAutomationTargets (const juce::AudioProcessorParameterGroup& hostGroup);

/** Logs on "lua" how the targets changed between two passes: targets removed,
    added, or changed in type, choices or range; nothing when none did. */
void reportAutomationTargetChanges (const AutomationTargetSnapshot& previous, const AutomationTargetSnapshot& current);

/** Appends the one text saying how the target of that name changed in a way
    that breaks recorded automation (type, then "exposed", then range), if it did. */
void compareAutomationTarget (const DataTree& previous, const DataTree& current, const juce::String& name,
                              std::vector<juce::String>& changes);
} // namespace tolvin
