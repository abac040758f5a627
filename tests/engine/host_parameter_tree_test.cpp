/*
 * Checks the tree of host parameters that createHostParameterTree builds from an automation
 * declaration over a small audio tree. Each test passes its declaration together with makeAudio()
 * and compares the result as the text lines from describe, so one list shows nesting, order, ids,
 * names and version hints at once. Where messages matter, a LuaLogCapture must exist before the
 * tree is made, because they are read from it afterwards. In each expected tree the bypass
 * parameter comes last.
 */
#include "engine/bypass_host_parameter.h"
#include "engine/host_parameter_tree.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/support/engine/automation_objects.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::automationGroup;
using test::automationParameter;
using test::numberParameterObject;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// JUCE cuts a name to the length asked for, even to nothing.
constexpr int maximumNameLength = 1024;

/** app.audio with one node "synth" holding the NumberParameters a, b, c and d. */
DataTree makeAudio()
{
    // The declarations reach these parameters by path, such as "synth.a", so the node's name is
    // part of the tests. No child is called x, which makes "synth.x" a path that cannot be
    // resolved.
    DataTree synth (ids::Node, { { ids::objectName, "synth" } });
    for (const auto* name : { "a", "b", "c", "d" })
        synth.addChild (numberParameterObject (name), -1, nullptr);
    return DataTree (ids::AudioGraph, {}, { synth });
}

/** The tree a line per node, indented by depth: groups as "[id|name|separator]",
    parameters as "id name hint", the bypass parameter marked. */
void describe (const juce::AudioProcessorParameterGroup& tree, std::vector<std::string>& lines, std::string indent = {})
{
    // The separator is printed as well, since it helps to tell the normal root, "[|Root Group| >
    // ]", from the bare one, "[||]", that a failed declaration leaves.
    lines.push_back (indent + "[" + tree.getID().toStdString() + "|" + tree.getName().toStdString() + "|"
                     + tree.getSeparator().toStdString() + "]");
    // The indent was passed by value, so the two spaces hold for this group's children and leave
    // the caller's indent as it was.
    indent += "  ";
    for (const auto* node : tree)
    {
        // A node holds either a group or a parameter, and getGroup() is null for a parameter. Past
        // the continue, getParameter() can therefore be used without a check.
        if (const auto* subgroup = node->getGroup())
        {
            describe (*subgroup, lines, indent);
            continue;
        }
        // The id comes from getParameterID(), which belongs to HostedAudioProcessorParameter, so
        // this helper needs each parameter in the tree to be of that class.
        const auto* hostParameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (node->getParameter());
        // No expected list contains " (other)", so a parameter of neither class makes the
        // comparison fail.
        const auto kind = dynamic_cast<BypassHostParameter*> (node->getParameter()) != nullptr   ? " (bypass)"
                          : dynamic_cast<ScriptHostParameter*> (node->getParameter()) != nullptr ? ""
                                                                                                 : " (other)";
        lines.push_back (indent + hostParameter->getParameterID().toStdString() + " "
                         + node->getParameter()->getName (maximumNameLength).toStdString() + " "
                         + std::to_string (node->getParameter()->getVersionHint()) + kind);
    }
}

std::vector<std::string> describe (const juce::AudioProcessorParameterGroup& tree)
{
    std::vector<std::string> lines;
    describe (tree, lines);
    return lines;
}

TEST (HostParameterTree, HintsFollowTheOrderOfTheDistinctVersions)
{
    const auto automation = automationGroup (
        {},
        { automationParameter ({ { ids::parameter, "synth.a" }, { ids::version, "1.1.0.0" } }),
          automationParameter ({ { ids::parameter, "synth.b" } }),
          automationGroup ({ { ids::name, "More" } },
                           { automationParameter ({ { ids::parameter, "synth.c" }, { ids::version, "1.0.0.0" } }),
                             automationParameter ({ { ids::parameter, "synth.d" }, { ids::version, "1.1.0.0" } }) }) });

    test::LuaLogCapture log;
    const auto tree = createHostParameterTree (makeAudio(), automation);
    // The group declares no id and gets its name with an underscore, "More_". Parameters without a
    // name or id of their own are listed by the last part of their path for both.
    EXPECT_THAT (describe (*tree), ElementsAre ("[|Root Group| > ]", "  a a 3", "  b b 1", "  [More_|More| > ]",
                                                "    c c 2", "    d d 3", "  byps Bypass 1 (bypass)"));
    EXPECT_THAT (log.texts(), IsEmpty());
}

TEST (HostParameterTree, AGroupListsItsParametersBeforeItsSubgroups)
{
    // Groups and parameters alternate here, so a tree that merely kept the declared order would
    // list Outer before d and Inner before Bee.
    const auto automation = automationGroup (
        {}, { automationGroup (
                  { { ids::name, "Outer" } },
                  { automationGroup ({ { ids::name, "Inner" } },
                                     { automationParameter ({ { ids::parameter, "synth.a" } }) }),
                    automationParameter ({ { ids::parameter, "synth.b" }, { ids::name, "Bee" }, { ids::id, "bee" } }),
                    automationGroup ({ { ids::name, "Empty" } }),
                    automationParameter ({ { ids::parameter, "synth.c" } }) }),
              automationParameter ({ { ids::parameter, "synth.d" } }) });

    const auto tree = createHostParameterTree (makeAudio(), automation);
    // Within each kind the declared order stays: b before c, Inner before Empty. A nested id
    // carries the one above it, as in "Outer_Inner_", and a group without parameters is still
    // listed.
    EXPECT_THAT (describe (*tree), ElementsAre ("[|Root Group| > ]", "  d d 1", "  [Outer_|Outer| > ]", "    bee Bee 1",
                                                "    c c 1", "    [Outer_Inner_|Inner| > ]", "      a a 1",
                                                "    [Outer_Empty_|Empty| > ]", "  byps Bypass 1 (bypass)"));
}

TEST (HostParameterTree, FailedDeclarationsLeaveOnlyTheBypassParameter)
{
    struct Case
    {
        DataTree automation;
        std::vector<std::string> tree;
        std::vector<std::string> errors;
    };
    // The first case is an empty declaration, which keeps the named root and logs nothing. In the
    // others one bad entry costs the good ones too: "synth.a" resolves in the second case, yet it
    // is absent from the tree. That case also expects two messages, so the first error must not
    // end the checking.
    const std::vector<Case> cases {
        { {}, { "[|Root Group| > ]", "  byps Bypass 1 (bypass)" }, {} },
        { automationGroup ({}, { automationParameter ({ { ids::parameter, "synth.a" } }),
                                 automationParameter ({ { ids::parameter, "synth.x" } }),
                                 automationGroup ({ { ids::name, "-" } }) }),
          { "[||]", "  byps Bypass 1 (bypass)" },
          { "Automation parameter with target 'synth.x' has a missing target parameter.\n"
            "Path not found: 'app.audio.synth.x'",
            "Invalid name property for subgroup of '(Root Group)' AutomationGroup. '-' is a reserved group name." } },
        { automationGroup ({}, { automationParameter ({ { ids::parameter, "synth.a" }, { ids::id, "same" } }),
                                 automationParameter ({ { ids::parameter, "synth.b" }, { ids::id, "same" } }) }),
          { "[||]", "  byps Bypass 1 (bypass)" },
          { "ID 'same' used in multiple AutomationParameters. A id may only be used once.\n"
            "    used referencing parameter 'synth.a'\n"
            "    used referencing parameter 'synth.b'" } },
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the messages of one declaration out of the comparison
        // for the next.
        test::LuaLogCapture log;
        const auto tree = createHostParameterTree (makeAudio(), c.automation);
        EXPECT_EQ (describe (*tree), c.tree);
        EXPECT_EQ (log.texts(), c.errors);
        for (const auto& line : log.lines())
            EXPECT_EQ (line.level, spdlog::level::err) << line.text;
    }
}
} // namespace
