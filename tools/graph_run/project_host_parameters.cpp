/*
 * Builds the host parameters a project declares, sets them by id and prints them as a
 * tab-separated table. The constructor collects declaration errors, creates the parameter tree
 * and, when there are no errors, runs the pass over the audio and automation trees. apply then
 * sets values on the tree's parameters and ticks the ticker with the pass's script parameters, so
 * a later print shows the new values.
 */
#include "tools/graph_run/project_host_parameters.h"

#include "engine/automation_declarations.h"
#include "engine/host_parameter_tree.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"

namespace tolvin::graph_run
{
namespace
{
    // JUCE cuts a name to the length asked for, even to nothing.
    constexpr int maximumNameLength = 1024;

    // The automation tree is a sibling of the audio tree, so audioTree must still be attached to
    // its parent.
    DataTree findAutomationTree (const DataTree& audioTree)
    {
        return audioTree.getParent().getChildWithProperty (ids::objectName, ids::automation.toString());
    }

    // Parses just to learn the errors; a successful result is dropped and gives an empty list.
    AutomationErrors findErrors (const DataTree& audioTree, const DataTree& automationTree)
    {
        auto parsed = parseAutomationTree (audioTree, automationTree);
        auto* errors = std::get_if<AutomationErrors> (&parsed);
        return errors != nullptr ? std::move (*errors) : AutomationErrors {};
    }

    // Gives null for a parameter that has no id, which callers must handle.
    const juce::HostedAudioProcessorParameter* withId (const juce::AudioProcessorParameter* parameter)
    {
        return dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter);
    }

    // Walks the group depth first, in its own order. A node is either a subgroup, whose name is
    // added to the path with the parent's separator, or a parameter, which gets one row. The
    // columns must match the header in print; a parameter without an id leaves that column empty.
    void printGroup (const juce::AudioProcessorParameterGroup& group, const juce::String& path, std::ostream& out)
    {
        for (const auto* node : group)
        {
            if (const auto* subgroup = node->getGroup())
            {
                printGroup (*subgroup, path + group.getSeparator() + subgroup->getName(), out);
                continue;
            }
            const auto* parameter = node->getParameter();
            const auto* identified = withId (parameter);
            out << path << '\t' << (identified != nullptr ? identified->getParameterID() : juce::String()) << '\t'
                << parameter->getName (maximumNameLength) << '\t' << parameter->getVersionHint() << '\t'
                << parameter->getNumSteps() << '\t' << parameter->getLabel() << '\t'
                << parameter->getCurrentValueAsText() << '\n';
        }
    }
} // namespace

ProjectHostParameters::ProjectHostParameters (const DataTree& audioTree)
    : ProjectHostParameters (audioTree, findAutomationTree (audioTree))
{
}

// The pass is made from *tree, so tree must be initialised before it.
ProjectHostParameters::ProjectHostParameters (const DataTree& audioTree, const DataTree& automationTree)
    : errors (findErrors (audioTree, automationTree)), tree (createHostParameterTree (audioTree, automationTree)),
      pass (*tree, false), ticker ([] { return juce::Time::getMillisecondCounter(); })
{
    // After failed declarations the pass would only log the errors again and bind nothing.
    if (errors.empty())
        pass.run (audioTree, automationTree);
}

std::optional<juce::String> ProjectHostParameters::apply (const std::vector<HostValue>& values)
{
    // True asks for the parameters of nested groups too.
    const auto parameters = tree->getParameters (true);
    const auto find = [&] (const juce::String& id) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : parameters)
            if (const auto* identified = withId (parameter);
                identified != nullptr && identified->getParameterID() == id)
                return parameter;
        return nullptr;
    };

    // All ids are checked before anything is set, so one unknown id leaves every parameter as it
    // was. It also lets the next loop use the result of find without a null check. When an id is
    // given twice, the later value wins.
    for (const auto& value : values)
        if (find (value.id) == nullptr)
            return "no host parameter has the id " + value.id;
    for (const auto& value : values)
        find (value.id)->setValue (value.value);
    // Runs once after all values are set, not once per value.
    ticker.tick (pass.getScriptParameters(), [] {});
    return std::nullopt;
}

void ProjectHostParameters::print (std::ostream& out) const
{
    out << "group\tid\tname\thint\tsteps\tlabel\tvalue\n";
    printGroup (*tree, tree->getName(), out);
}
} // namespace tolvin::graph_run
