/*
 * Checks how automation declarations become records that point at objects in the audio tree, or
 * become error texts. A single declaration yields a record or one error; a group yields a nested
 * record or the list of errors gathered below it. parseAutomationTree starts at the root and also
 * looks for targets, names and ids used twice. Results are variants, and the error texts are
 * compared in full, so a change of wording or of check order shows up here.
 */
#include "engine/automation_declarations.h"
#include "foundation/identifiers.h"
#include "tests/support/engine/automation_objects.h"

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

/** app.audio with a node "filter" holding "cutoff" and "q", and a node "amp" holding "gain". */
DataTree makeAudio()
{
    // The name of q differs from its object name, so a test can tell which one was used: paths say
    // "filter.q", names and ids say "Resonance".
    return DataTree (
        ids::AudioGraph, {},
        { DataTree (ids::Node, { { ids::objectName, "filter" } },
                    { numberParameterObject ("cutoff"), numberParameterObject ("q", { { ids::name, "Resonance" } }) }),
          DataTree (ids::Node, { { ids::objectName, "amp" } }, { numberParameterObject ("gain") }) });
}

// Gives an empty list for a successful parse, so comparing with expected texts also fails when a
// faulty declaration is accepted.
std::vector<std::string> errorsOf (const ParameterGroupParse& parse)
{
    std::vector<std::string> texts;
    if (const auto* errors = std::get_if<AutomationErrors> (&parse))
        for (const auto& error : *errors)
            texts.push_back (error.toStdString());
    return texts;
}

// Each step looks only at the direct children of the object reached so far. "filter.gain" finds
// nothing although amp has a gain, and "cutoff" finds nothing because it is not a child of the
// root. A path may end at a node, as "filter" does. A failed step gives an invalid tree, not the
// last object found.
TEST (FindObjectByPath, StepsThroughObjectNamesOneDotAtATime)
{
    const auto audio = makeAudio();
    const auto filter = audio.getChild (0);

    struct Case
    {
        const char* path;
        DataTree expected;
    };
    for (const auto& c :
         { Case { "filter.cutoff", filter.getChild (0) }, Case { "filter.q", filter.getChild (1) },
           Case { "amp.gain", audio.getChild (1).getChild (0) }, Case { "filter", filter }, Case { "filter.gain", {} },
           Case { "missing.cutoff", {} }, Case { "filter.cutoff.deeper", {} }, Case { "cutoff", {} } })
        EXPECT_EQ (findObjectByPath (audio, c.path), c.expected) << c.path;

    EXPECT_FALSE (findObjectByPath ({}, "filter").isValid());
}

// The name comes from the declaration if it has one, otherwise from the target, and the id falls
// back to that final name. With the name "Q" on filter.q the id is therefore "Q", not "Resonance",
// while the id "g1" on amp.gain leaves the name as "gain". Without a version the record holds
// 0.0.0.0.
TEST (ParseAutomationParameter, NamesAndIdsDefaultFromTheTarget)
{
    const auto audio = makeAudio();
    struct Case
    {
        DataTree declaration;
        const char* name;
        const char* id;
        Version version;
    };
    for (const auto& c : {
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" } }), "cutoff", "cutoff", { 0, 0, 0, 0 } },
             Case {
                 automationParameter ({ { ids::parameter, "filter.q" } }), "Resonance", "Resonance", { 0, 0, 0, 0 } },
             Case { automationParameter ({ { ids::parameter, "filter.q" }, { ids::name, "Q" } }),
                    "Q",
                    "Q",
                    { 0, 0, 0, 0 } },
             Case { automationParameter (
                        { { ids::parameter, "amp.gain" }, { ids::id, "g1" }, { ids::version, "1.2.3.4" } }),
                    "gain",
                    "g1",
                    { 1, 2, 3, 4 } },
         })
    {
        const auto parsed = parseAutomationParameter (audio, c.declaration, "(Root Group)");
        const auto* record = std::get_if<AutomationParameterRecord> (&parsed);
        // The message is evaluated only on failure. That matters because std::get throws when the
        // variant holds a record.
        ASSERT_NE (record, nullptr) << std::get<juce::String> (parsed);
        const auto targetPath = c.declaration.getProperty (ids::parameter).toString();
        EXPECT_EQ (record->target, findObjectByPath (audio, targetPath));
        EXPECT_EQ (record->node, c.declaration);
        EXPECT_EQ (record->name, c.name);
        EXPECT_EQ (record->id, c.id);
        EXPECT_EQ (record->targetPath, targetPath);
        EXPECT_EQ (record->version, c.version);
    }
}

// An empty name without a target reports only the name, so the declared name is checked before the
// target path. The texts identify the declaration by what is usable at that point: a valid name,
// else the target path, else the group.
TEST (ParseAutomationParameter, TheFirstFailingCheckGivesTheOneError)
{
    auto audio = makeAudio();
    // Adds a parameter with an empty name, which the shared tree lacks, and a Node one level down,
    // so that a two-step path can also end at something that is not a parameter.
    audio.getChild (1).addChild (numberParameterObject ("nameless", { { ids::name, "" } }), -1, nullptr);
    audio.getChild (1).addChild (DataTree (ids::Node, { { ids::objectName, "mode" } }), -1, nullptr);

    struct Case
    {
        DataTree declaration;
        const char* error;
    };
    // An empty string is not the same as an absent property: without an id or version the defaults
    // apply, but "" for either is an error. A target with an empty name is refused even when the
    // declaration brings its own, as with "Level". The version "1.2.3" fails on its format, the
    // number 2 on its type.
    for (const auto& c : {
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::name, 3 } }),
                    "Automation parameter with target 'filter.cutoff' has an invalid 'name'.\n"
                    "Expected a non-empty string, got '3'" },
             Case { automationParameter ({ { ids::name, "" } }),
                    "Automation parameter in group '(Root Group)/Synth' has an invalid 'name'.\n"
                    "Expected a non-empty string, got ''" },
             Case { automationParameter ({ { ids::name, "Cutoff" } }),
                    "Automation parameter 'Cutoff' has an invalid 'parameter' target.\n"
                    "Expected a non-empty string, got ''" },
             Case { automationParameter ({ { ids::parameter, 7 } }),
                    "Automation parameter in group '(Root Group)/Synth' has an invalid 'parameter' target.\n"
                    "Expected a non-empty string, got '7'" },
             Case { automationParameter ({ { ids::parameter, "filter.gain" } }),
                    "Automation parameter with target 'filter.gain' has a missing target parameter.\n"
                    "Path not found: 'app.audio.filter.gain'" },
             Case { automationParameter ({ { ids::parameter, "filter" } }),
                    "Automation parameter with target 'filter' has an invalid target parameter 'filter'.\n"
                    "Expected a parameter-like object, got 'Node'" },
             Case { automationParameter ({ { ids::parameter, "amp.mode" } }),
                    "Automation parameter with target 'amp.mode' has an invalid target parameter 'amp.mode'.\n"
                    "Expected a parameter-like object, got 'Node'" },
             Case { automationParameter ({ { ids::parameter, "amp.nameless" }, { ids::name, "Level" } }),
                    "Automation parameter 'Level' has a target with an invalid name.\n"
                    "Expected a non-empty string, got ''" },
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::name, "Bypass" } }),
                    "Automation parameter with target 'filter.cutoff' has an invalid inferred name 'Bypass'.\n"
                    "Reason: 'Bypass' is a reserved parameter name." },
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::name, "-" } }),
                    "Automation parameter with target 'filter.cutoff' has an invalid inferred name '-'.\n"
                    "Reason: '-' is a reserved parameter name." },
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::id, "byps" } }),
                    "Automation parameter 'cutoff'  has an invalid 'id'.\nReason: 'byps' is a reserved parameter id." },
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::id, "" } }),
                    "Automation parameter 'cutoff' has an invalid 'id'.\nExpected a non-empty string, got ''" },
             Case { automationParameter ({ { ids::parameter, "filter.q" }, { ids::id, 12 } }),
                    "Automation parameter 'Resonance' has an invalid 'id'.\nExpected a non-empty string, got '12'" },
             Case {
                 automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::version, "1.2.3" } }),
                 "Automation parameter 'cutoff' has an invalid 'version'.\nMust be in N.N.N.N format, got: '1.2.3'" },
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::version, "" } }),
                    "Automation parameter 'cutoff' has an invalid 'version'.\nMust be in N.N.N.N format, got: ''" },
             Case { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::version, 2 } }),
                    "Automation parameter 'cutoff' has an invalid 'version'.\nExpected a non-empty string, got '2'" },
         })
    {
        const auto parsed = parseAutomationParameter (audio, c.declaration, "(Root Group)/Synth");
        // Index 1 is the error string. This has to be asserted first, because std::get throws on
        // the other alternative.
        ASSERT_EQ (parsed.index(), 1u) << c.error;
        EXPECT_EQ (std::get<juce::String> (parsed).toStdString(), c.error);
    }
}

// A subgroup's prefix is its parent's prefix plus its own name and an underscore, so "" leads to
// "Tone_" and then to "Tone_Shape_". The root adds nothing to the prefixes, but its "(Root Group)"
// starts the paths. Parameters and subgroups are kept in separate lists, so gain is the root's
// first parameter although it is declared after Tone.
TEST (ParseAutomationGroup, SubgroupsTakeTheirPrefixAndPathFromTheirParents)
{
    const auto audio = makeAudio();
    const auto automation = automationGroup (
        {}, { automationGroup ({ { ids::name, "Tone" } },
                               { automationParameter ({ { ids::parameter, "filter.cutoff" } }),
                                 automationGroup ({ { ids::name, "Shape" } },
                                                  { automationParameter ({ { ids::parameter, "filter.q" } }) }) }),
              automationParameter ({ { ids::parameter, "amp.gain" } }) });

    const auto parsed = parseAutomationTree (audio, automation);
    const auto* root = std::get_if<ParameterGroupRecord> (&parsed);
    ASSERT_NE (root, nullptr) << ::testing::PrintToString (errorsOf (parsed));

    EXPECT_EQ (root->idPrefix, "");
    EXPECT_EQ (root->name, "Root Group");
    EXPECT_EQ (root->path, "(Root Group)");
    // Asserted, not just expected, because the next line indexes the vector and would read past
    // the end of an empty one.
    ASSERT_EQ (root->parameters.size(), 1u);
    EXPECT_EQ (root->parameters[0].name, "gain");
    ASSERT_EQ (root->subgroups.size(), 1u);

    const auto& tone = root->subgroups[0];
    EXPECT_EQ (tone.idPrefix, "Tone_");
    EXPECT_EQ (tone.name, "Tone");
    EXPECT_EQ (tone.path, "(Root Group)/Tone");
    ASSERT_EQ (tone.parameters.size(), 1u);
    EXPECT_EQ (tone.parameters[0].name, "cutoff");
    ASSERT_EQ (tone.subgroups.size(), 1u);

    const auto& shape = tone.subgroups[0];
    EXPECT_EQ (shape.idPrefix, "Tone_Shape_");
    EXPECT_EQ (shape.path, "(Root Group)/Tone/Shape");
    ASSERT_EQ (shape.parameters.size(), 1u);
    EXPECT_EQ (shape.parameters[0].name, "Resonance");
    EXPECT_THAT (shape.subgroups, IsEmpty());
}

// An invalid tree is not an error. With no tree to read from, the record takes its prefix, name
// and path unchanged from the arguments.
TEST (ParseAutomationGroup, ANullGroupIsAnEmptyRecord)
{
    const auto parsed = parseAutomationGroup (makeAudio(), {}, "A_", "A", "(Root Group)/A");
    const auto* record = std::get_if<ParameterGroupRecord> (&parsed);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->idPrefix, "A_");
    EXPECT_EQ (record->name, "A");
    EXPECT_EQ (record->path, "(Root Group)/A");
    EXPECT_THAT (record->parameters, IsEmpty());
    EXPECT_THAT (record->subgroups, IsEmpty());
}

TEST (ParseAutomationGroup, EveryIndependentErrorIsGatheredInOrder)
{
    const auto audio = makeAudio();
    // Parameters are parsed before subgroups, whatever the declaration order; a
    // group holding a foreign object reports only that, while its siblings go on.
    const auto automation = automationGroup (
        {},
        { automationGroup ({}), automationGroup ({ { ids::name, "-" } }), automationGroup ({ { ids::name, "" } }),
          automationGroup ({ { ids::name, 5 } }),
          automationGroup ({ { ids::name, "Mixed" } },
                           { automationParameter ({ { ids::parameter, "filter.missing" } }), DataTree (ids::Node) }),
          automationGroup (
              { { ids::name, "Outer" } },
              { automationGroup ({ { ids::name, "Inner" } }, { automationParameter ({ { ids::parameter, "amp" } }) }),
                automationParameter ({ { ids::parameter, "filter.gone" } }) }),
          automationParameter ({ { ids::parameter, "nowhere" } }) });

    // "nowhere" leads although it is declared last, and in Outer "filter.gone" comes before the
    // error from Inner. Mixed also has a missing target, but its Node child keeps that from being
    // reported. Among the badly named groups, an absent name and the number 5 fail on type, while
    // "-" and "" fail on content.
    EXPECT_THAT (
        errorsOf (parseAutomationTree (audio, automation)),
        ElementsAre (
            "Automation parameter with target 'nowhere' has a missing target parameter.\n"
            "Path not found: 'app.audio.nowhere'",
            "Invalid name property within subgroup of '(Root Group)' AutomationGroup. Expected a string, found nil",
            "Invalid name property for subgroup of '(Root Group)' AutomationGroup. '-' is a reserved group name.",
            "Invalid name property for subgroup of '(Root Group)' AutomationGroup. Group has no name.",
            "Invalid name property within subgroup of '(Root Group)' AutomationGroup. Expected a string, found 5",
            "Unexpected child object type in '(Root Group)/Mixed'. All child objects should be type "
            "AutomationParameter or AutomationGroup",
            "Automation parameter with target 'filter.gone' has a missing target parameter.\n"
            "Path not found: 'app.audio.filter.gone'",
            "Automation parameter with target 'amp' has an invalid target parameter 'amp'.\n"
            "Expected a parameter-like object, got 'Node'"));
}

// A shared target ends the check before names and ids are compared. In the first case both
// declarations also share the name "Cut", and with it the default id, yet only the target is
// reported. The search covers the whole tree, so putting one declaration in a group does not keep
// it apart.
TEST (CheckDuplicateReferences, SharedTargetsHideSharedNamesAndIds)
{
    const auto audio = makeAudio();
    struct Case
    {
        DataTree automation;
        std::vector<std::string> errors;
    };
    // In the third case the id "x" keeps the two "Level" parameters from sharing an id as well,
    // and the root's use is listed first although Sub is declared before it. In the last case
    // filter.q gets the name "Resonance" from its target and so clashes with the name given to
    // amp.gain, while its id "p" clashes with filter.cutoff. Both errors are reported, the name
    // first.
    const std::vector<Case> cases {
        { automationGroup ({}, { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::name, "Cut" } }),
                                 automationGroup ({ { ids::name, "Sub" } },
                                                  { automationParameter ({ { ids::parameter, "filter.cutoff" },
                                                                           { ids::name, "Cut" } }) }) }),
          { "Multiple AutomationParameter references to parameter 'filter.cutoff' found. A parameter may only be "
            "referenced once." } },
        { automationGroup ({}, { automationParameter ({ { ids::parameter, "filter.q" }, { ids::id, "a" } }),
                                 automationParameter ({ { ids::parameter, "amp.gain" } }),
                                 automationParameter ({ { ids::parameter, "amp.gain" } }),
                                 automationParameter ({ { ids::parameter, "filter.q" }, { ids::id, "b" } }) }),
          { "Multiple AutomationParameter references to parameter 'amp.gain' found. A parameter may only be "
            "referenced once.",
            "Multiple AutomationParameter references to parameter 'filter.q' found. A parameter may only be "
            "referenced once." } },
        { automationGroup (
              {}, { automationGroup ({ { ids::name, "Sub" } }, { automationParameter ({ { ids::parameter, "amp.gain" },
                                                                                        { ids::name, "Level" } }) }),
                    automationParameter (
                        { { ids::parameter, "filter.cutoff" }, { ids::name, "Level" }, { ids::id, "x" } }) }),
          { "Name 'Level' used in multiple AutomationParameters. A name may only be used once.\n"
            "    used referencing parameter 'filter.cutoff'\n"
            "    used referencing parameter 'amp.gain'" } },
        { automationGroup ({},
                           { automationParameter ({ { ids::parameter, "filter.cutoff" }, { ids::id, "p" } }),
                             automationParameter ({ { ids::parameter, "filter.q" }, { ids::id, "p" } }),
                             automationParameter ({ { ids::parameter, "amp.gain" }, { ids::name, "Resonance" } }) }),
          { "Name 'Resonance' used in multiple AutomationParameters. A name may only be used once.\n"
            "    used referencing parameter 'filter.q'\n"
            "    used referencing parameter 'amp.gain'",
            "ID 'p' used in multiple AutomationParameters. A id may only be used once.\n"
            "    used referencing parameter 'filter.cutoff'\n"
            "    used referencing parameter 'filter.q'" } },
    };
    // Duplicates come back in the same list as parse errors and turn the whole parse into a
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ (errorsOf (parseAutomationTree (audio, c.automation)), c.errors);
}
} // namespace
