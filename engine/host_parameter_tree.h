#pragma once

#include "engine/automation_records.h"
#include "foundation/data_tree.h"
#include "foundation/version.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tolvin
{
/** The host parameter tree that app.automation declares over app.audio (either
    may be null): its groups of script parameters, then the bypass parameter.
    Declaration errors are logged on "lua", one error each, and leave a nameless
    group with only the bypass parameter. Message thread only. */
std::unique_ptr<juce::AudioProcessorParameterGroup> createHostParameterTree (const DataTree& audioTree,
                                                                             const DataTree& automationTree);

/** The host group of a group record: its parameters first, each with the version
    hint 1 + the index of its version in the ascending list, then its subgroups. */
std::unique_ptr<juce::AudioProcessorParameterGroup> buildParameterGroup (const ParameterGroupRecord& record,
                                                                         const std::vector<Version>& versions);
} // namespace tolvin
