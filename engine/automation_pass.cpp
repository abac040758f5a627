/*
 * Connects declared automation parameters to the host parameters of an existing JUCE parameter
 * tree. Each run parses the declarations, binds the records level by level and then takes a
 * snapshot of what is bound, which is compared with the snapshot of the run before. In slot mode
 * the host tree is a pool of anonymous places that are cleared and claimed anew in every run;
 * otherwise parameters and groups are matched by their names. Groups and parameters are rebound in
 * place, and none is added to or removed from the tree.
 */
#include "engine/automation_pass.h"

#include "engine/automation_declarations.h"
#include "engine/bypass_host_parameter.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"

#include <utility>
#include <variant>

namespace tolvin
{
namespace
{
    /** The name of an unused slot subgroup. */
    const juce::String unusedGroupName { "-" };

    // Looks at one level only. Group nodes have a null parameter and other parameter classes fail
    // the cast, so both are passed over.
    template <typename Predicate>
    ScriptHostParameter* findDirectParameter (const juce::AudioProcessorParameterGroup& group, Predicate&& matches)
    {
        for (const auto* node : group)
            if (auto* parameter = dynamic_cast<ScriptHostParameter*> (node->getParameter()))
                if (matches (*parameter))
                    return parameter;

        return nullptr;
    }

    juce::AudioProcessorParameterGroup* findDirectSubgroup (const juce::AudioProcessorParameterGroup& group,
                                                            const juce::String& name)
    {
        for (const auto* node : group)
            if (auto* subgroup = node->getGroup(); subgroup != nullptr && subgroup->getName() == name)
                return subgroup;

        return nullptr;
    }

    int countDirectParameters (const juce::AudioProcessorParameterGroup& group)
    {
        return group.getParameters (false).size();
    }

    int countDirectSubgroups (const juce::AudioProcessorParameterGroup& group)
    {
        return group.getSubgroups (false).size();
    }

    // Slots are handed out in host order. For consecutive declarations to get different slots,
    // setTarget must have ended the free state of the slot found before, so lookup and binding
    // have to alternate as they do in bindHostParameters.
    ScriptHostParameter* findHostParameter (const AutomationParameterRecord& parameter,
                                            const ParameterGroupRecord& record,
                                            const juce::AudioProcessorParameterGroup& hostGroup, bool slotMode)
    {
        if (slotMode)
        {
            if (auto* slot = findDirectParameter (hostGroup, [] (const auto& p) { return p.isFreeSlot(); }))
                return slot;

            luaError ("Can't make host parameter for '{}' within '{}' {}.Too many groups at this level: max of {} "
                      "allowed.",
                      parameter.name, record.path, ids::AutomationGroup.toString(), countDirectParameters (hostGroup));
            return nullptr;
        }

        if (auto* named =
                findDirectParameter (hostGroup, [&] (const auto& p) { return p.getName (0) == parameter.name; }))
            return named;

        luaError ("Can't find host parameter named '{}' within '{}' {}.", parameter.name, record.path,
                  ids::AutomationGroup.toString());
        return nullptr;
    }

    juce::AudioProcessorParameterGroup* findHostSubgroup (const ParameterGroupRecord& subgroup,
                                                          const juce::AudioProcessorParameterGroup& hostGroup,
                                                          bool slotMode)
    {
        // The name is tried first in slot mode too. After the reset at the start of a run it can
        // only match a group claimed earlier in that run, so two sibling declarations with the
        // same name share one host group.
        if (auto* named = findDirectSubgroup (hostGroup, subgroup.name))
            return named;

        if (! slotMode)
        {
            luaError ("Can't find host parameter group named '{}' within '{}' {}.", subgroup.name, subgroup.path,
                      ids::AutomationGroup.toString());
            return nullptr;
        }

        if (auto* unused = findDirectSubgroup (hostGroup, unusedGroupName))
        {
            // The new name is what claims the group: the next search for "-" no longer finds it.
            unused->setName (subgroup.name);
            return unused;
        }

        luaError ("Can't make host {} '{}'.Too many groups at this level: max of {} allowed.",
                  ids::AutomationGroup.toString(), subgroup.path, countDirectSubgroups (hostGroup));
        return nullptr;
    }

    void unbindAll (const std::vector<ScriptHostParameter*>& parameters)
    {
        for (auto* parameter : parameters)
            parameter->unbind();
    }
} // namespace

std::vector<ScriptHostParameter*> collectScriptHostParameters (const juce::AudioProcessorParameterGroup& tree)
{
    std::vector<ScriptHostParameter*> result;

    for (auto* parameter : tree.getParameters (true))
        if (auto* script = dynamic_cast<ScriptHostParameter*> (parameter))
            result.push_back (script);

    return result;
}

void bindHostParameters (const ParameterGroupRecord& record, const DataTree& audioTree,
                         juce::AudioProcessorParameterGroup& hostGroup, bool slotMode)
{
    // This comes before any lookup, so a null audio tree leaves the host group as it is and logs
    // nothing.
    if (! audioTree.isValid())
        return;

    for (const auto& parameter : record.parameters)
    {
        // The target is looked up again by its path, so the binding follows the audio tree passed
        // in here and not the object kept in the record.
        const auto target = findObjectByPath (audioTree, parameter.targetPath);

        // A parameter without a host place is logged and skipped; those after it are still tried.
        if (auto* host = findHostParameter (parameter, record, hostGroup, slotMode))
            host->setTarget (parameter, target, parameter.name);
    }

    for (const auto& subgroup : record.subgroups)
    {
        auto* hostSubgroup = findHostSubgroup (subgroup, hostGroup, slotMode);

        // Unlike a parameter, a subgroup without a host group ends the work at this level, so its
        // later siblings stay unbound too. What was bound before remains, and the calling level
        // goes on with its own loop.
        if (hostSubgroup == nullptr)
            return;

        bindHostParameters (subgroup, audioTree, *hostSubgroup, slotMode);
    }
}

void resetHostParameters (juce::AudioProcessorParameterGroup& hostGroup)
{
    for (const auto* node : hostGroup)
    {
        if (auto* subgroup = node->getGroup())
        {
            // Only groups below the one passed in are renamed, so the root of the host tree keeps
            // its name.
            subgroup->setName (unusedGroupName);
            resetHostParameters (*subgroup);
        }
        else if (auto* parameter = dynamic_cast<ScriptHostParameter*> (node->getParameter()))
        {
            parameter->resetSlot();
        }
    }
}

// The script parameters are collected once, as plain pointers owned by the tree, so parameters
// must not be added or removed while the pass is in use.
AutomationPass::AutomationPass (juce::AudioProcessorParameterGroup& tree, bool slots)
    : hostTree (tree), slotMode (slots), scriptParameters (collectScriptHostParameters (tree))
{
    const auto directParameters = tree.getParameters (false);

    if (! directParameters.isEmpty())
        bypassParameter = dynamic_cast<BypassHostParameter*> (directParameters.getLast());
}

void AutomationPass::run (const DataTree& audioTree, const DataTree& automationTree)
{
    // Clearing has to come before binding: slots and group names claimed by the previous run would
    // otherwise still count as taken.
    if (slotMode)
        resetHostParameters (hostTree);

    const auto parse = parseAutomationTree (audioTree, automationTree);

    if (const auto* record = std::get_if<ParameterGroupRecord> (&parse))
    {
        bindHostParameters (*record, audioTree, hostTree, slotMode);
    }
    else
    {
        for (const auto& error : std::get<AutomationErrors> (parse))
            luaError ("{}", error);

        // Without slots only the parameters are unbound. The groups must keep their names, because
        // renaming them to "-" would make the next run's lookup by name fail.
        if (slotMode)
            resetHostParameters (hostTree);
        else
            unbindAll (scriptParameters);
    }

    // The snapshot is read from the host tree after binding, so it holds what was really bound and
    // leaves out declarations that found no place. It is also taken after a failed parse, when it
    // is empty.
    auto snapshot = snapshotAutomationTargets (hostTree);

    if (targetSnapshot.has_value())
        reportAutomationTargetChanges (*targetSnapshot, snapshot);

    // The newest snapshot replaces the old one even when changes were reported, so the same change
    // is not reported again by the next run.
    targetSnapshot = std::move (snapshot);
}
} // namespace tolvin
