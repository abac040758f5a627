#pragma once

#include "engine/automation_records.h"
#include "engine/automation_target_changes.h"
#include "foundation/data_tree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace tolvin
{
class BypassHostParameter;
class ScriptHostParameter;

/** The script parameters of the tree at every depth, in JUCE's recursive order. */
std::vector<ScriptHostParameter*> collectScriptHostParameters (const juce::AudioProcessorParameterGroup& tree);

/** Binds the parameters and subgroups of one declared group to those of the
    host group, level by level, to their targets in audioTree: by name, or in
    slot mode to the first free slot and the first unused ("-") subgroup.
    Logs what it cannot bind; does nothing when audioTree is null. */
void bindHostParameters (const ParameterGroupRecord& record, const DataTree& audioTree,
                         juce::AudioProcessorParameterGroup& hostGroup, bool slotMode);

/** Returns every slot of the group and its subgroups to its unused state:
    subgroups named "-", parameters unbound; the bypass parameter stays. */
void resetHostParameters (juce::AudioProcessorParameterGroup& hostGroup);

/** What the audio engine runs at the end of every install of a top-level audio
    object: binds the host parameters to the new targets and reports the target
    changes that would break automation a host has already recorded. The host
    tree is borrowed and must outlive the pass. Message thread only. */
class AutomationPass
{
public:
    /** Collects the tree's script parameters and its bypass parameter (the last
        direct parameter, when it is one). */
    AutomationPass (juce::AudioProcessorParameterGroup& hostTree, bool slotMode);

    /** Parses the declarations against the new audio object and binds them; a
        failed parse logs its errors and leaves no parameter bound. Every pass
        but the first reports against the targets of the one before. */
    void run (const DataTree& audioTree, const DataTree& automationTree);

    /** Every script parameter of the host tree, for the engine's tick. */
    const std::vector<ScriptHostParameter*>& getScriptParameters() const noexcept { return scriptParameters; }
    /** The bypass parameter, or null when the tree does not end with one. */
    BypassHostParameter* getBypassParameter() const noexcept { return bypassParameter; }

private:
    juce::AudioProcessorParameterGroup& hostTree;
    bool slotMode;
    std::vector<ScriptHostParameter*> scriptParameters;
    BypassHostParameter* bypassParameter = nullptr;
    std::optional<AutomationTargetSnapshot> targetSnapshot; ///< absent before the first pass
};
} // namespace tolvin
