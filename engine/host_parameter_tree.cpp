/*
 * Turns the automation declarations into the group tree JUCE shows to the host. Parsing yields
 * either records or errors. Records are walked once to gather the distinct versions and again to
 * build the nested groups, whose parameters take their version hints from that list. Errors are
 * logged and leave an empty root group. The bypass parameter is appended in both cases.
 */
#include "engine/host_parameter_tree.h"

#include "engine/automation_declarations.h"
#include "engine/bypass_host_parameter.h"
#include "engine/script_host_parameter.h"
#include "foundation/logging.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    const juce::String groupSeparator { " > " };

    void collectVersions (const ParameterGroupRecord& group, std::vector<Version>& versions)
    {
        for (const auto& parameter : group.parameters)
            versions.push_back (parameter.version);
        for (const auto& subgroup : group.subgroups)
            collectVersions (subgroup, versions);
    }

    /** Every version the records declare, once each, ascending. */
    std::vector<Version> distinctVersions (const ParameterGroupRecord& root)
    {
        std::vector<Version> versions;
        collectVersions (root, versions);
        // Sorting comes first because std::unique removes only adjacent duplicates, and the
        // lower_bound search below needs ascending order.
        std::sort (versions.begin(), versions.end());
        versions.erase (std::unique (versions.begin(), versions.end()), versions.end());
        return versions;
    }
} // namespace

std::unique_ptr<juce::AudioProcessorParameterGroup> buildParameterGroup (const ParameterGroupRecord& record,
                                                                         const std::vector<Version>& versions)
{
    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (record.idPrefix, record.name, groupSeparator);
    for (const auto& parameter : record.parameters)
    {
        // The hint is the version's rank, counted from 1 because JUCE expects a non-zero hint:
        // with 1.0, 1.2 and 2.0 declared, a 1.2 parameter gets 2. Declaring a new version that
        // sorts below existing ones raises the hints of those above it.
        const auto index = std::lower_bound (versions.begin(), versions.end(), parameter.version) - versions.begin();
        group->addChild (
            std::make_unique<ScriptHostParameter> (juce::ParameterID { parameter.id, 1 + (int)index }, parameter.name));
    }
    // The whole tree's version list is passed down, so equal versions get equal hints in every
    // group.
    for (const auto& subgroup : record.subgroups)
        group->addChild (buildParameterGroup (subgroup, versions));
    return group;
}

std::unique_ptr<juce::AudioProcessorParameterGroup> createHostParameterTree (const DataTree& audioTree,
                                                                             const DataTree& automationTree)
{
    const auto parsed = parseAutomationTree (audioTree, automationTree);
    std::unique_ptr<juce::AudioProcessorParameterGroup> tree;
    if (const auto* root = std::get_if<ParameterGroupRecord> (&parsed))
        tree = buildParameterGroup (*root, distinctVersions (*root));
    else
    {
        // The error goes in as an argument, so braces in its text are not taken for format fields.
        for (const auto& error : std::get<AutomationErrors> (parsed))
            luaError ("{}", error);
        tree = std::make_unique<juce::AudioProcessorParameterGroup> (juce::String(), juce::String(), juce::String());
    }
    tree->addChild (std::make_unique<BypassHostParameter>());
    return tree;
}
} // namespace tolvin
