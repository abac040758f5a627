/*
 * Checks how an AutomationPass connects a host's parameter tree to the objects named by the
 * automation declarations. Each run takes an audio tree and the declarations, parses them and
 * points the host parameters at their targets; problems go to the log, which the tests capture.
 * With the constructor's flag false, host parameters and groups are found by name. With it true,
 * they are slots that declarations claim in order and that a run frees again before it binds.
 */
#include "engine/automation_pass.h"
#include "engine/bypass_host_parameter.h"
#include "engine/script_host_parameter.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/engine/host_parameter_test_fixtures.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace tolvin;
using test::HostEventRecorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The starting value is the same in each tree, so installing one tree after another gives the host
// no value change to report.
DataTree numberParameter (const char* objectName, double max)
{
    return DataTree { ids::NumberParameter,
                      { { ids::objectName, objectName }, { ids::min, 0 }, { ids::max, max }, { ids::value, 0.5 } } };
}

/** app.audio: a node "filter" with "cutoff" and "gain", and, unless left out, a node "amp" with "drive". */
DataTree makeAudio (bool withAmp = true, double gainMax = 1)
{
    // Each call builds separate objects under the same paths, which stands in for loading a script
    // again. A different gainMax changes the range of a target that still exists.
    DataTree audio { ids::AudioGraph };
    audio.addChild (DataTree { ids::Node,
                               { { ids::objectName, "filter" } },
                               { numberParameter ("cutoff", 1), numberParameter ("gain", gainMax) } },
                    -1, nullptr);
    if (withAmp)
        audio.addChild (DataTree { ids::Node, { { ids::objectName, "amp" } }, { numberParameter ("drive", 1) } }, -1,
                        nullptr);
    return audio;
}

DataTree declaration (const char* path, const char* name)
{
    return DataTree { ids::AutomationParameter, { { ids::parameter, path }, { ids::name, name } } };
}

/** app.automation: Cutoff and Gain at the root, Drive in the group "Amp". */
DataTree makeAutomation()
{
    return DataTree {
        ids::AutomationGroup,
        {},
        { declaration ("filter.cutoff", "Cutoff"), declaration ("filter.gain", "Gain"),
          DataTree { ids::AutomationGroup, { { ids::name, "Amp" } }, { declaration ("amp.drive", "Drive") } } }
    };
}

/** The host tree the declarations above build, and the parameters in it. */
struct HostTree
{
    // The raw pointers are taken before the unique_ptrs are moved. They stay valid because the
    // move leaves the parameter where it is, and root then owns it.
    HostTree()
    {
        auto cutoffParameter = std::make_unique<ScriptHostParameter> (juce::ParameterID { "Cutoff", 1 }, "Cutoff");
        auto gainParameter = std::make_unique<ScriptHostParameter> (juce::ParameterID { "Gain", 1 }, "Gain");
        auto driveParameter = std::make_unique<ScriptHostParameter> (juce::ParameterID { "Drive", 1 }, "Drive");
        auto bypassParameter = std::make_unique<BypassHostParameter>();
        cutoff = cutoffParameter.get();
        gain = gainParameter.get();
        drive = driveParameter.get();
        bypass = bypassParameter.get();

        auto amp = std::make_unique<juce::AudioProcessorParameterGroup> ("Amp_", "Amp", " > ");
        amp->addChild (std::move (driveParameter));
        // The bypass goes last, since a pass recognises it only at the end of the root.
        root.addChild (std::move (cutoffParameter), std::move (gainParameter), std::move (amp),
                       std::move (bypassParameter));

        for (auto* parameter : { cutoff, gain, drive })
            parameter->addListener (&host);
    }

    // Declared before root, so it is destroyed after the parameters that hold it as a listener.
    HostEventRecorder host;
    juce::AudioProcessorParameterGroup root { "", "Root Group", " > " };
    ScriptHostParameter* cutoff;
    ScriptHostParameter* gain;
    ScriptHostParameter* drive;
    BypassHostParameter* bypass;
};

DataTree targetOf (const DataTree& audio, const char* node, const char* parameter)
{
    return audio.getChildWithProperty (ids::objectName, node).getChildWithProperty (ids::objectName, parameter);
}

const std::string disabledText = "All automation parameters have been disabled.\n"
                                 "hint: A missing automation target causes all automation to be disabled.\n"
                                 "      This is to prevent misuse that can cause issues in hosts.";

TEST (AutomationPass, CollectsTheScriptParametersInGroupOrderAndTheBypassAtTheEnd)
{
    HostTree host;
    const AutomationPass pass { host.root, false };
    // Groups are flattened in tree order, so Drive follows the root's parameters. The bypass is
    // not part of the list.
    EXPECT_THAT (pass.getScriptParameters(), ElementsAre (host.cutoff, host.gain, host.drive));
    EXPECT_EQ (pass.getBypassParameter(), host.bypass);

    juce::AudioProcessorParameterGroup bypassFirst { "", "Root Group", " > " };
    bypassFirst.addChild (std::make_unique<BypassHostParameter>(),
                          std::make_unique<ScriptHostParameter> (juce::ParameterID { "Gain", 1 }, "Gain"));
    // The last entry here is a script parameter, so no bypass is found even though the tree
    // contains one.
    EXPECT_EQ (AutomationPass (bypassFirst, false).getBypassParameter(), nullptr);
}

TEST (AutomationPass, InstallsGoSilentThenDisabledThenReEnabled)
{
    HostTree host;
    AutomationPass pass { host.root, false };
    const auto automation = makeAutomation();
    test::LuaLogCapture log;

    const auto first = makeAudio();
    pass.run (first, automation);
    EXPECT_THAT (log.texts(), IsEmpty());
    EXPECT_EQ (host.cutoff->getTarget(), targetOf (first, "filter", "cutoff"));
    EXPECT_EQ (host.drive->getTarget(), targetOf (first, "amp", "drive"));

    const auto second = makeAudio();
    pass.run (second, automation);
    EXPECT_THAT (log.texts(), IsEmpty());
    EXPECT_EQ (host.gain->getTarget(), targetOf (second, "filter", "gain"));

    // Without "amp" the declarations do not parse: every parameter lets go of its target.
    pass.run (makeAudio (false), automation);
    // One missing target disconnects the whole set, including Cutoff and Gain, whose paths still
    // resolve. The specific error comes first, the general notice second.
    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0].level, spdlog::level::err);
    EXPECT_THAT (lines[0].text, ::testing::HasSubstr ("Path not found: 'app.audio.amp.drive'"));
    EXPECT_EQ (lines[1].level, spdlog::level::err);
    EXPECT_EQ (lines[1].text, disabledText);
    for (auto* parameter : pass.getScriptParameters())
        EXPECT_FALSE (parameter->getTarget().isValid());

    // second was the last tree bound, so a leftover connection would show here. Its value goes
    // from 0.5 to 1.0, yet the host hears nothing and the parameter stays at 0.5. The recorder was
    // not cleared, so the empty list covers the earlier runs too.
    targetOf (second, "filter", "cutoff").setProperty (ids::value, 1.0, nullptr);
    EXPECT_THAT (host.host.events, IsEmpty());
    EXPECT_EQ (host.cutoff->getValue(), 0.5f);

    log.clear();
    const auto fourth = makeAudio();
    pass.run (fourth, automation);
    // The warning marks the return from the disabled state; the successful runs before the failure
    // logged nothing.
    ASSERT_EQ (log.lines().size(), 1u);
    EXPECT_EQ (log.lines()[0].level, spdlog::level::warn);
    EXPECT_EQ (log.lines()[0].text, "Automation has been re-enabled.");
    EXPECT_EQ (host.drive->getTarget(), targetOf (fourth, "amp", "drive"));
}

TEST (AutomationPass, ARangeThatGrowsIsTheSingleChangeError)
{
    HostTree host;
    AutomationPass pass { host.root, false };
    const auto automation = makeAutomation();
    test::LuaLogCapture log;

    // The first run supplies the range that the second is compared with. The change gives one
    // error, without the notice that automation is disabled.
    pass.run (makeAudio (true, 1), automation);
    pass.run (makeAudio (true, 2), automation);
    ASSERT_EQ (log.lines().size(), 1u);
    EXPECT_EQ (log.lines()[0].level, spdlog::level::err);
    EXPECT_EQ (log.lines()[0].text,
               "An automation target changed in a way that would break a user's automation in a host.\n"
               "'Gain': target's range changed.\n  was: 0 to 1\n  now: 0 to 2\n");
}

TEST (AutomationPass, ADeclarationWithoutAHostParameterLeavesTheOldBindingInPlace)
{
    HostTree host;
    AutomationPass pass { host.root, false };
    auto automation = makeAutomation();
    const auto first = makeAudio();
    pass.run (first, automation);

    // Only the name changes; the path still leads to filter.cutoff. No host parameter is called
    // "Frequency", so Cutoff keeps its target in the first tree while Gain moves on to the second.
    automation.getChild (0).setProperty (ids::name, "Frequency", nullptr);
    test::LuaLogCapture log;
    const auto second = makeAudio();
    pass.run (second, automation);

    EXPECT_THAT (log.texts(), ElementsAre ("Can't find host parameter named 'Frequency' within '(Root Group)' "
                                           "AutomationGroup."));
    EXPECT_EQ (host.cutoff->getTarget(), targetOf (first, "filter", "cutoff"));
    EXPECT_EQ (host.gain->getTarget(), targetOf (second, "filter", "gain"));
}

TEST (AutomationPass, AMissingHostGroupStopsTheLaterGroupsOfItsLevel)
{
    HostTree host;
    AutomationPass pass { host.root, false };
    auto automation = makeAutomation();
    // Index 2 puts Delay ahead of Amp, so Amp comes after the group that cannot be found and Drive
    // stays unbound. Gain is bound all the same, because it belongs to the root's parameters, not
    // to a later group.
    automation.addChild (DataTree { ids::AutomationGroup, { { ids::name, "Delay" } } }, 2, nullptr);
    test::LuaLogCapture log;

    pass.run (makeAudio(), automation);
    EXPECT_THAT (log.texts(), ElementsAre ("Can't find host parameter group named 'Delay' within '(Root Group)/Delay' "
                                           "AutomationGroup."));
    EXPECT_TRUE (host.gain->getTarget().isValid());
    EXPECT_FALSE (host.drive->getTarget().isValid());
}

TEST (AutomationPass, NothingIsBoundWithoutAnAudioTree)
{
    HostTree host;
    test::LuaLogCapture log;
    const auto audio = makeAudio();
    ParameterGroupRecord record { "", "Root Group", "(Root Group)", {}, {} };
    // The record has a valid target, so the missing binding can only come from the invalid audio
    // tree passed below.
    record.parameters.push_back ({ targetOf (audio, "filter", "cutoff"), {}, "Cutoff", "Cutoff", "filter.cutoff" });

    bindHostParameters (record, DataTree {}, host.root, false);
    EXPECT_FALSE (host.cutoff->getTarget().isValid());
    EXPECT_THAT (log.texts(), IsEmpty());
}

/** A host tree of slots: two at the root and one in an unused subgroup, then the bypass. */
struct SlotTree
{
    SlotTree()
    {
        // The name "-" marks the group as unused; a freed slot shows the same name.
        auto subgroup = std::make_unique<juce::AudioProcessorParameterGroup> ("slots_", "-", " > ");
        inner = subgroup.get();
        subgroup->addChild (makeSlot ("slot3", slots[2]));
        root.addChild (makeSlot ("slot1", slots[0]), makeSlot ("slot2", slots[1]), std::move (subgroup),
                       std::make_unique<BypassHostParameter>());
    }

    // Stores the raw pointer in the caller's slot before ownership goes to the tree. The
    // placeholder argument makes the parameter start as a free slot.
    static std::unique_ptr<ScriptHostParameter> makeSlot (const char* id, ScriptHostParameter*& slot)
    {
        auto parameter =
            std::make_unique<ScriptHostParameter> (juce::ParameterID { id, 1 }, id, HostParameterPlaceholder {});
        slot = parameter.get();
        return parameter;
    }

    juce::AudioProcessorParameterGroup root { "", "Root Group", " > " };
    juce::AudioProcessorParameterGroup* inner;
    ScriptHostParameter* slots[3];
};

AutomationParameterRecord recordFor (const DataTree& audio, const char* node, const char* parameter, const char* name)
{
    return { targetOf (audio, node, parameter), {}, name, name, juce::String (node) + "." + parameter };
}

TEST (AutomationSlots, DeclarationsTakeFreeSlotsAndUnusedGroupsUntilNoneIsLeft)
{
    SlotTree tree;
    const auto audio = makeAudio();
    ParameterGroupRecord root { "", "Root Group", "(Root Group)", {}, {} };
    // Three records meet two slots at the root. Cutoff and Gain take them in order, and Drive
    // gives an error instead of taking the free slot in the subgroup, because a level uses only
    // its own slots. The groups are still handled after that: Amp claims the one unused group by
    // renaming it, its own Drive gets the slot inside, and nothing is left for Delay.
    root.parameters = { recordFor (audio, "filter", "cutoff", "Cutoff"), recordFor (audio, "filter", "gain", "Gain"),
                        recordFor (audio, "amp", "drive", "Drive") };
    root.subgroups.push_back (
        { "Amp_", "Amp", "(Root Group)/Amp", { recordFor (audio, "amp", "drive", "Drive") }, {} });
    root.subgroups.push_back ({ "Delay_", "Delay", "(Root Group)/Delay", {}, {} });
    test::LuaLogCapture log;

    bindHostParameters (root, audio, tree.root, true);
    EXPECT_EQ (tree.slots[0]->getName (0), "Cutoff");
    EXPECT_EQ (tree.slots[0]->getTarget(), targetOf (audio, "filter", "cutoff"));
    EXPECT_EQ (tree.slots[1]->getName (0), "Gain");
    EXPECT_TRUE (tree.slots[1]->isAutomatable());
    EXPECT_EQ (tree.inner->getName(), "Amp");
    EXPECT_EQ (tree.slots[2]->getName (0), "Drive");
    EXPECT_EQ (tree.slots[2]->getTarget(), targetOf (audio, "amp", "drive"));
    EXPECT_THAT (log.texts(),
                 ElementsAre ("Can't make host parameter for 'Drive' within '(Root Group)' AutomationGroup.Too many "
                              "groups at this level: max of 3 allowed.",
                              "Can't make host AutomationGroup '(Root Group)/Delay'.Too many groups at this level: max "
                              "of 1 allowed."));
}

TEST (AutomationSlots, ResetFreesEverySlotAndGroupButLeavesTheBypass)
{
    SlotTree tree;
    const auto audio = makeAudio();
    ParameterGroupRecord root {
        "", "Root Group", "(Root Group)", { recordFor (audio, "filter", "cutoff", "Cutoff") }, {}
    };
    root.subgroups.push_back (
        { "Amp_", "Amp", "(Root Group)/Amp", { recordFor (audio, "amp", "drive", "Drive") }, {} });
    bindHostParameters (root, audio, tree.root, true);
    auto* bypass = dynamic_cast<BypassHostParameter*> (tree.root.getParameters (false).getLast());
    // Switched on so that the last check can tell a bypass left alone from one that was reset to
    // off.
    bypass->setValueNotifyingHost (1.0f);

    resetHostParameters (tree.root);
    EXPECT_EQ (tree.inner->getName(), "-");
    // A freed slot loses its name, target and automatable flag together, and can then be claimed
    // again.
    for (auto* slot : tree.slots)
    {
        EXPECT_EQ (slot->getName (0), "-");
        EXPECT_TRUE (slot->isFreeSlot());
        EXPECT_FALSE (slot->isAutomatable());
        EXPECT_FALSE (slot->getTarget().isValid());
    }
    EXPECT_TRUE (bypass->get());
}

TEST (AutomationSlots, EveryPassInSlotModeBindsFromFreshSlots)
{
    SlotTree tree;
    AutomationPass pass { tree.root, true };
    // These declarations fill the tree exactly: two root parameters for two slots, and one group
    // with one parameter for the rest. A single slot or group still taken from the first run would
    // put an error in the log.
    const auto automation = makeAutomation();
    test::LuaLogCapture log;

    // Without the reset at its start, the second pass would find every slot taken.
    pass.run (makeAudio(), automation);
    const auto second = makeAudio();
    pass.run (second, automation);
    EXPECT_THAT (log.texts(), IsEmpty());
    EXPECT_EQ (tree.inner->getName(), "Amp");
    EXPECT_EQ (tree.slots[2]->getName (0), "Drive");
    // The names would look the same if the second run had changed nothing, so the target is what
    // shows that it was bound again.
    EXPECT_EQ (tree.slots[2]->getTarget(), targetOf (second, "amp", "drive"));
    EXPECT_EQ (tree.slots[0]->getName (0), "Cutoff");
    EXPECT_EQ (tree.slots[1]->getName (0), "Gain");
}
} // namespace
