/*
 * Records which targets the host parameters are bound to and reports how two such records differ.
 * The snapshot flattens the group tree into copies of the targets, keyed by host parameter name.
 * The report then lists removed names, followed by added and altered ones, and logs a single
 * message whose wording depends on whether everything vanished, everything came back or individual
 * targets changed.
 */
#include "engine/automation_target_changes.h"

#include "engine/script_host_parameter.h"
#include "foundation/array_map.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <fmt/format.h>

namespace tolvin
{
namespace
{
    // Groups leave no trace in the snapshot, so moving a parameter to another group under the same
    // name is not a change. If a name occurs twice, try_emplace keeps the first target met.
    void snapshotInto (const juce::AudioProcessorParameterGroup& group, AutomationTargetSnapshot& snapshot)
    {
        for (const auto* node : group)
        {
            if (const auto* subgroup = node->getGroup())
                snapshotInto (*subgroup, snapshot);
            else if (const auto* parameter = dynamic_cast<const ScriptHostParameter*> (node->getParameter()))
                if (parameter->getTarget().isValid())
                    snapshot.try_emplace (parameter->getName (0), parameter->getTarget().createCopy());
        }
    }

    // Null means that the property does not hold an array map; the comparison treats that as
    // having no exposed array.
    const var::ArrayMap* exposedArray (const DataTree& target)
    {
        return var::ArrayMap::fromVar (target.getProperty (ids::exposed));
    }

    /** A bound as the report prints it: single precision, shortest text that reads back. */
    std::string boundText (const DataTree& target, const juce::Identifier& bound)
    {
        return fmt::format ("{}", static_cast<float> (static_cast<double> (target.getProperty (bound))));
    }

    // Compares the stored values and not the shortened text that boundText makes for the message.
    bool sameBound (const DataTree& previous, const DataTree& current, const juce::Identifier& bound)
    {
        return sameValue (previous.getProperty (bound), current.getProperty (bound), false);
    }
} // namespace

AutomationTargetSnapshot snapshotAutomationTargets (const juce::AudioProcessorParameterGroup& hostGroup)
{
    AutomationTargetSnapshot snapshot;
    snapshotInto (hostGroup, snapshot);
    return snapshot;
}

// Adds at most one text per parameter, since each step returns once it has decided. The report
// relies on this when it uses the number of texts as the number of changed targets.
void compareAutomationTarget (const DataTree& previous, const DataTree& current, const juce::String& name,
                              std::vector<juce::String>& changes)
{
    auto add = [&changes] (const std::string& text) { changes.push_back (juce::String::fromUTF8 (text.c_str())); };

    // Targets of different types have no comparable details, so the type change is the only thing
    // reported.
    if (previous.getType() != current.getType())
    {
        add (fmt::format ("'{}': target's type changed.\n  was: '{}'\n  now: '{}'\n", name,
                          previous.getType().toString(), current.getType().toString()));
        return;
    }

    const auto* previousExposed = exposedArray (previous);
    const auto* currentExposed = exposedArray (current);

    // When both sides have an exposed array, it alone decides, and a difference in min or max is
    // not looked at.
    if (previousExposed != nullptr && currentExposed != nullptr)
    {
        if (! var::ArrayMap::equals (*previousExposed, *currentExposed))
            add (fmt::format ("'{}': target's 'exposed' array changed.  was: {}\n  now: {}\n", name,
                              previousExposed->toString(), currentExposed->toString()));
        return;
    }

    if (previousExposed != nullptr)
    {
        add (fmt::format ("'{}': target's 'exposed' array disappeared.\n  was: {}\n", name,
                          previousExposed->toString()));
        return;
    }

    if (currentExposed != nullptr)
    {
        add (fmt::format ("'{}': target gained a previously non-existent 'exposed' array.\n  now: {}\n", name,
                          currentExposed->toString()));
        return;
    }

    // Reached only when neither side has an exposed array. Going from 0..1 to 0..2 keeps min but
    // not max, so it is reported, with both bounds on each side.
    if (sameBound (previous, current, ids::min) && sameBound (previous, current, ids::max))
        return;

    add (fmt::format ("'{}': target's range changed.\n  was: {} to {}\n  now: {} to {}\n", name,
                      boundText (previous, ids::min), boundText (previous, ids::max), boundText (current, ids::min),
                      boundText (current, ids::max)));
}

void reportAutomationTargetChanges (const AutomationTargetSnapshot& previous, const AutomationTargetSnapshot& current)
{
    std::vector<juce::String> changes;

    for (const auto& [name, target] : previous)
        if (! current.contains (name))
            changes.push_back ("'" + name + "' was removed\n");

    // A renamed parameter has no link to its old name: "Cutoff" becoming "Tone" yields one removal
    // and one addition, so it counts as two changes.
    for (const auto& [name, target] : current)
    {
        if (const auto found = previous.find (name); found != previous.end())
            compareAutomationTarget (found->second, target, name, changes);
        else
            changes.push_back ("'" + name + "' was added\n");
    }

    // Must come before the tests for emptiness: two empty snapshots yield no changes and should
    // not be announced as automation being disabled.
    if (changes.empty())
        return;

    // With changes present and nothing bound now, every entry is a removal, so one message
    // replaces the list. A run whose declarations failed to parse ends up here if the run before
    // had targets.
    if (current.empty())
    {
        luaError ("All automation parameters have been disabled.\n"
                  "hint: A missing automation target causes all automation to be disabled.\n"
                  "      This is to prevent misuse that can cause issues in hosts.");
        return;
    }

    // Everything is an addition in this case, which is logged as a warning and not as an error.
    if (previous.empty())
    {
        luaWarning ("Automation has been re-enabled.");
        return;
    }

    if (changes.size() == 1)
    {
        luaError ("An automation target changed in a way that would break a user's automation in a host.\n{}",
                  changes.front());
        return;
    }

    // The texts are joined without a separator because each of them already ends with a line
    // break.
    luaError ("{} automation targets changed in a way that would break a user's automation in a host.\n{}",
              changes.size(),
              juce::StringArray (changes.data(), static_cast<int> (changes.size())).joinIntoString (""));
}
} // namespace tolvin
